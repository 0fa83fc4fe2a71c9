// The dial-service simulator as the end-to-end tests rely on it: its number
// rule, its login and session, its answers and its record of dialled numbers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "DialSimulator.h"

namespace {

// Digits with the separators + - / ( ), spaces, tabs and line breaks are accepted; three digits
// suffice but two do not, a text with no digits fails, and any letter, dot or non-ASCII byte
// rejects the number.
TEST(DialSimulatorRule, AcceptedNumbers) {
    struct Case {
        const char* number;
        bool accepted;
    };
    const Case cases[] = {
        {"+49 (89) 12-34", true},
        {"089/1234", true},
        {"112", true},
        {"089 1234\r\n", true},
        {"\t0 8 9\n", true},
        {"12", false},
        {"", false},
        {"+-/() ", false},
        {"0891234x", false},
        {"1.234", false},
        {"12a", false},
        {"\xD9\xA1\xD9\xA2\xD9\xA3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialsim::AcceptsNumber(c.number), c.accepted) << c.number;
    }
}

// Backslash, CR, LF and tab get short escapes, other control bytes and 0x7F become \x with two
// upper-case hex digits, and bytes from 0x80 up pass unchanged, so each dial stays on one record
// line.
TEST(DialSimulatorRule, RecordLinesEscapeControlBytes) {
    EXPECT_EQ(dialsim::EscapeForLine("089 1234\r\n"), "089 1234\\r\\n");
    EXPECT_EQ(dialsim::EscapeForLine("a\\b\tc\x01\x7F"), "a\\\\b\\tc\\x01\\x7F");
    EXPECT_EQ(dialsim::EscapeForLine("M\xC3\xBCller"), "M\xC3\xBCller");
}

class DialSimulatorTest : public ::testing::Test {
  protected:
    // The process id in the file name keeps parallel test processes apart, and removing the file
    // first keeps stale lines out of Record(). Bind must succeed before Serve runs on its thread
    // so that Port() is known to the client.
    void SetUp() override {
        record_ = std::filesystem::temp_directory_path() /
                  ("dial_simulator_test_" + std::to_string(::getpid()) + ".txt");
        std::filesystem::remove(record_);
        dialsim::Options options;
        options.recordFile = record_.string();
        simulator_ = std::make_unique<dialsim::DialSimulator>(options);
        ASSERT_TRUE(simulator_->Bind());
        thread_ = std::thread([this] { simulator_->Serve(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", simulator_->Port());
        // Addresses go out as written, already encoded as the program encodes them.
        client_->set_url_encode(false);
    }
    // Stop comes before join because Serve runs until stopped; otherwise join would wait forever.
    void TearDown() override {
        simulator_->Stop();
        thread_.join();
        std::filesystem::remove(record_);
    }

    // Logs in and returns the session cookie ("SIMSESSION=...").
    std::string Login() {
        // On success the answer is a 303 to the start page with an HttpOnly cookie; only its
        // name=value part before the first ';' is kept, ready for a Cookie header. Without a
        // response the result is empty.
        auto res = client_->Post(dialsim::kLoginPostPath, "user=anna&password=demo",
                                 "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 303);
        EXPECT_EQ(res->get_header_value("Location"), dialsim::kStartPagePath);
        const std::string cookie = res->get_header_value("Set-Cookie");
        EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
        return cookie.substr(0, cookie.find(';'));
    }

    // Reads the whole record file; a missing file gives an empty string.
    std::string Record() const {
        std::ifstream in(record_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path record_;
    std::unique_ptr<dialsim::DialSimulator> simulator_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

// Without a session the dial is redirected to the login page, which has a password field, and
// nothing is recorded.
TEST_F(DialSimulatorTest, DialWithoutSessionGoesToTheLoginPage) {
    auto res = client_->Get(std::string(dialsim::kDialPath) + "?zielnummer=112");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    EXPECT_EQ(res->get_header_value("Location"), dialsim::kLoginPagePath);
    auto page = client_->Get(dialsim::kLoginPagePath);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("name=\"password\""), std::string::npos);
    EXPECT_TRUE(simulator_->Dials().empty());
}

// A password differing only in case, an empty user and a missing password each redirect back with
// failed=1 and set no cookie.
TEST_F(DialSimulatorTest, WrongCredentialsAreRefused) {
    for (const char* form : {"user=anna&password=Demo", "user=&password=demo", "user=anna"}) {
        auto res =
            client_->Post(dialsim::kLoginPostPath, form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << form;
        EXPECT_EQ(res->status, 303) << form;
        EXPECT_EQ(res->get_header_value("Location"),
                  std::string(dialsim::kLoginPagePath) + "?failed=1");
        EXPECT_FALSE(res->has_header("Set-Cookie")) << form;
    }
}

// The query is percent-encoded with + for spaces; Dials() holds the decoded text with its raw CR
// LF, while the record file holds it escaped, one line per dial. The body is "0" for an accepted
// number and "1" for a rejected one, which is still recorded.
TEST_F(DialSimulatorTest, DialsAreAnsweredAndRecordedDecoded) {
    const httplib::Headers session = {{"Cookie", Login()}};
    auto ok = client_->Get(
        std::string(dialsim::kDialPath) + "?zielnummer=%2B49+%2889%29+12-34%0D%0A", session);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "0");
    auto failed = client_->Get(std::string(dialsim::kDialPath) + "?zielnummer=12a", session);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->body, "1");
    EXPECT_EQ(simulator_->Dials(), (std::vector<std::string>{"+49 (89) 12-34\r\n", "12a"}));
    EXPECT_EQ(Record(), "+49 (89) 12-34\\r\\n\n12a\n");
}

// /_sim/auto-login arms a one-time flag: only the next login page carries the submit() script.
TEST_F(DialSimulatorTest, AutoLoginArmsTheNextLoginPageOnly) {
    ASSERT_TRUE(client_->Post("/_sim/auto-login"));
    auto first = client_->Get(dialsim::kLoginPagePath);
    auto second = client_->Get(dialsim::kLoginPagePath);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->body.find("submit()"), std::string::npos);
    EXPECT_EQ(second->body.find("submit()"), std::string::npos);
}

// After logout-all the earlier session cookie no longer counts, so the dial is redirected again.
TEST_F(DialSimulatorTest, LogoutAllEndsEverySession) {
    const httplib::Headers session = {{"Cookie", Login()}};
    ASSERT_TRUE(client_->Post("/_sim/logout-all"));
    auto res = client_->Get(std::string(dialsim::kDialPath) + "?zielnummer=112", session);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
}

}  // namespace
