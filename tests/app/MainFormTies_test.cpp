// The window's ties under fakes: the version in the caption, the window's log
// file, the settings read from a real configuration file, and the stop after
// a fatal configuration error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "config/q4Config.h"
#include "platform/process.h"
#include "tests/app/FakeDesktop.h"
#include "util/GetVersionInfo.h"

namespace {

namespace fs = std::filesystem;

using apptest::Desktop;

// Reads in binary mode so the "\r\n" line ends that the log and request checks look for reach the
// string unchanged.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test runs in its own temporary folder, which is both the working directory and the APPDATA
// root, so the configuration file, the request file and the log folder all land inside it; config,
// exit flag and command line are reset on both sides of each test.
class TiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep runs and tests apart; remove_all first clears anything
        // left from an earlier run that stopped before TearDown.
        folder_ = fs::temp_directory_path() /
                  ("rorIroz_ties_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previousCwd_ = fs::current_path();
        // The configuration is written here and the request file is read from here later, so
        // relative paths must resolve to this folder.
        fs::current_path(folder_);
        // The window's logger writes below APPDATA, which is where logFolder_ points.
        qputenv("APPDATA", QByteArray::fromStdString((folder_ / "appdata").string()));
        logFolder_ = folder_ / "appdata" / "VORT" / "LOG";
        program_ = (folder_ / "rorIroz").string();
        SetArguments({});
        // Cleared before every test because a previous test may have asked for exit.
        app::SetExitRequested(false);
        // Every Desktop made by NewWindow shares these named objects, so a second window finds the
        // first one's guard and behaves as a second instance.
        objects_ = std::make_shared<platform::FakeInstanceGuard::NamedObjects>();
        // Configuration messages are collected here instead of being shown, so tests can count and
        // compare them.
        config::SetMessageOutput(false, [this](const std::string&, const std::string& text) {
            messages_.push_back(text);
        });
        // Throwing instead of ending the process lets a test catch the stop and read its exit
        // code.
        config::SetFatalStopHandler([](int code) { throw config::FatalConfigStop{code}; });
    }

    void TearDown() override {
        // Windows go first, before the Desktop fakes they were built with.
        windows_.clear();
        desktops_.clear();
        config::CloseConfig();
        config::SetFatalStopHandler({});
        app::SetExitRequested(false);
        platform::SetCommandLine(std::vector<std::string>{});
        // The working directory is restored before the folder is removed; the error_code overload
        // keeps a failed removal from throwing out of TearDown.
        fs::current_path(previousCwd_);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    void SetArguments(std::vector<std::string> extra) {
        // The program path becomes the first argument, e.g. {"log_off"} gives {program_,
        // "log_off"}.
        extra.insert(extra.begin(), program_);
        platform::SetCommandLine(std::move(extra));
    }

    // Writes the program's configuration file and reads it as the library
    // does when the program starts.
    void StartConfiguration(const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before InitConfig reads it; CloseConfig drops any configuration read before.
        std::ofstream(folder_ / "rorIroz.cfg", std::ios::binary) << text;
        config::CloseConfig();
        config::InitConfig(program_);
    }

    app::TRorIroz& NewWindow(const std::string& executable = {}) {
        desktops_.push_back(std::make_unique<Desktop>(objects_));
        auto& d = *desktops_.back();
        // Storing the program's path under its file name means autostart counts as already
        // registered, so no question is asked.
        d.autostart.values[fs::path(program_).filename().string()] = program_;
        windows_.push_back(std::make_unique<app::TRorIroz>(app::TRorIrozServices{
            d.instance, d.autostart, d.hotkeys, d.keyboard, d.clipboard, d.tray, d.dialogs,
            d.browser, d.sessionEnd, [](int) {}, executable.empty() ? program_ : executable}));
        return *windows_.back();
    }
    Desktop& D(std::size_t i = 0) { return *desktops_.at(i); }

    // Sorted so index order is fixed; the second-instance test expects the second window's file at
    // index 1.
    std::vector<fs::path> LogFiles() const {
        std::vector<fs::path> files;
        if (!fs::exists(logFolder_)) return files;
        for (const auto& e : fs::directory_iterator(logFolder_)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path folder_, previousCwd_, logFolder_;
    std::string program_;
    std::shared_ptr<platform::FakeInstanceGuard::NamedObjects> objects_;
    std::vector<std::unique_ptr<Desktop>> desktops_;
    std::vector<std::unique_ptr<app::TRorIroz>> windows_;
    std::vector<std::string> messages_;
};

TEST_F(TiesTest, CaptionHintAndTitleCarryTheProgramsOwnVersion) {
    // The test executable carries the project's version resource.
    const std::string self = platform::ExecutablePath();
    // The ASSERT makes sure the comparison below is against a real version, not the zeros an
    // unversioned file gives.
    const std::string version = util::GetFileVersionString(self);
    ASSERT_NE(version, "0.0.0.0");
    auto& w = NewWindow(self);
    ASSERT_TRUE(w.FormCreate());
    const QString caption = QString::fromStdString("VORTroriroz " + version);
    EXPECT_EQ(w.windowTitle(), caption);
    EXPECT_EQ(D().tray.hint, caption);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), caption);
}

TEST_F(TiesTest, AnUnversionedExecutableShowsZeros) {
    // A plain text file in place of the program has no version to read.
    std::ofstream(program_) << "not a program";
    auto& w = NewWindow();
    ASSERT_TRUE(w.FormCreate());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("VORTroriroz 0.0.0.0"));
}

TEST_F(TiesTest, TheLogFileHoldsStartLinesBannerAndThenEveryPaneLineUntilTheStopLine) {
    {
        auto& w = NewWindow();
        ASSERT_TRUE(w.FormCreate());
        w.log("first line");
        w.log("second line");
        EXPECT_TRUE(w.Memo1()->toPlainText().contains(QStringLiteral("second line")));
        // The banner goes to the file only.
        EXPECT_FALSE(w.Memo1()->toPlainText().contains(QStringLiteral("STARTING")));
        // Destroying the window writes the stop line and closes the file before it is read.
        windows_.clear();
    }
    const auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("VORT_rorIroz["), std::string::npos);
    EXPECT_NE(files[0].filename().string().find("](0).log"), std::string::npos);
    const std::string text = ReadFile(files[0]);
    std::size_t at = 0;
    for (const char* piece :
         {"Logging started. [", "Writing log to Logfile is enabled. [",
          "Writing log to StdOut is disabled.", " - STARTING", "** VERSION INFO ** ",
          "first line\r\n", "second line\r\n", "Logging stopped. ["}) {
        // Searching from the last match forces the pieces to appear in this order, from start
        // lines through the pane lines to the stop line.
        const auto found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << piece << "\n" << text;
        at = found;
    }
    // A pane line carries the three columns: 68 spaces stand before it.
    EXPECT_NE(text.find(std::string(68, ' ') + "first line\r\n"), std::string::npos);
}

TEST_F(TiesTest, LogOffCreatesNoLogFileWhileThePaneStillFills) {
    // With log_off the logger writes no file, but log() still fills the pane.
    SetArguments({"log_off"});
    auto& w = NewWindow();
    ASSERT_TRUE(w.FormCreate());
    w.log("still shown");
    EXPECT_TRUE(w.Memo1()->toPlainText().contains(QStringLiteral("still shown")));
    windows_.clear();
    EXPECT_TRUE(LogFiles().empty());
}

TEST_F(TiesTest, ASecondInstanceWritesItsOwnFileAndEndsAfterItsMessage) {
    auto& first = NewWindow();
    ASSERT_TRUE(first.FormCreate());
    auto& second = NewWindow();
    // The shared named objects make the guard report the first window's, so the start ends after
    // the message.
    EXPECT_FALSE(second.FormCreate());
    ASSERT_EQ(D(1).dialogs.shown.size(), 1u);
    EXPECT_EQ(D(1).dialogs.shown[0].text, QString::fromUtf8("Das Programm läuft bereits."));
    // Only the second window is destroyed, so only its file gets a stop line.
    windows_.pop_back();  // the second instance ends

    const auto files = LogFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[1].filename().string().find("](1).log"), std::string::npos);
    const std::string second_text = ReadFile(files[1]);
    EXPECT_NE(second_text.find("Logging started. ["), std::string::npos);
    EXPECT_NE(second_text.find(" - STARTING"), std::string::npos);
    EXPECT_NE(second_text.find("Logging stopped. ["), std::string::npos);
    // The first instance keeps running with its hotkey.
    EXPECT_EQ(D(0).hotkeys.registrations.size(), 1u);
    // The first window is still alive, so its file has no stop line yet.
    EXPECT_EQ(ReadFile(files[0]).find("Logging stopped. ["), std::string::npos);
}

TEST_F(TiesTest, NoConfigurationLeavesTheDefaults) {
    // No configuration file exists in the folder, so InitConfig finds nothing and every setting
    // keeps its default.
    config::CloseConfig();
    config::InitConfig(program_);
    auto& w = NewWindow();
    ASSERT_TRUE(w.FormCreate());
    EXPECT_EQ(w.UrlString(), app::kDefaultUrlString);
    EXPECT_EQ(w.ErrorUrl(), "loginError");
    EXPECT_EQ(w.LoginOkUrl(), "aussendienst");
    EXPECT_TRUE(messages_.empty());
    // The default names a host that plainly needs configuring, over https.
    EXPECT_EQ(w.UrlString().rfind("https://", 0), 0u);
    EXPECT_NE(w.UrlString().find("/morvenk/info/vort/vort_dial_html?zielnummer=<DESTNUMBER>"),
              std::string::npos);
}

TEST_F(TiesTest, AConfiguredTemplateIsDialledAndRecordedWithTheDefaultAfterIt) {
    StartConfiguration(
        "ConfigRequestFile := TRUE\r\n"
        "UrlString := 'http://127.0.0.1:8080/dial?nr=<destnumber>&x=1'\r\n");
    auto& w = NewWindow();
    ASSERT_TRUE(w.FormCreate());
    EXPECT_EQ(w.UrlString(), "http://127.0.0.1:8080/dial?nr=<destnumber>&x=1");
    // The placeholder is matched in lower case too; "+49 89" is encoded with the plus as %2B and
    // the space as +.
    w.DialNumber("+49 89");
    ASSERT_FALSE(D().browser.navigations.empty());
    EXPECT_EQ(D().browser.navigations.back(),
              QStringLiteral("http://127.0.0.1:8080/dial?nr=%2B49+89&x=1"));

    // The request file lists each setting as name := value; ['default'] <defining file>, with an
    // empty value for settings the file did not define.
    const std::string req = ReadFile(folder_ / "rorIroz.Req");
    // The file of the definition is shown in lower case.
    std::string file = (folder_ / "rorIroz.cfg").string();
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string expected =
        std::string("UrlString := 'http://127.0.0.1:8080/dial?nr=<destnumber>&x=1'; ['") +
        app::kDefaultUrlString + "'] <" + file + ">\r\n";
    EXPECT_NE(req.find(expected), std::string::npos) << req;
    EXPECT_NE(req.find("; ErrorUrl := ; ['loginError']\r\n"), std::string::npos) << req;
    EXPECT_NE(req.find("; LoginOkUrl := ; ['aussendienst']\r\n"), std::string::npos) << req;
}

TEST_F(TiesTest, AnEmptyErrorUrlNeverMatchesTheLoginPage) {
    // An empty ErrorUrl must not count as contained in every URL: no balloon appears and the
    // result timer keeps running.
    StartConfiguration("ErrorUrl := ''\n");
    auto& w = NewWindow();
    ASSERT_TRUE(w.FormCreate());
    EXPECT_EQ(w.ErrorUrl(), "");
    w.webNavigateComplete2(QStringLiteral("http://service/loginError?x"));
    EXPECT_TRUE(D().tray.balloons.empty());
    EXPECT_TRUE(w.TimerGetResult()->isActive());
}

TEST_F(TiesTest, AnUnquotedUrlShowsMessages4And99AndEndsTheStartBeforeTheHotkey) {
    // The URL lacks its quotes, which makes the read fail fatally.
    StartConfiguration("UrlString := http://127.0.0.1/dial?nr=<DESTNUMBER>\n");
    auto& w = NewWindow();
    try {
        // The stop handler installed in SetUp throws, so reaching the next line means start-up
        // went on.
        w.FormCreate();
        FAIL() << "the start-up went on after a fatal configuration error";
    } catch (const config::FatalConfigStop& stop) {
        EXPECT_EQ(stop.exitCode, 1);
    }
    ASSERT_EQ(messages_.size(), 2u);
    // A message numbered below 10 names the file and the line last read.
    EXPECT_EQ(messages_[0].rfind("Fehler beim Lesen des Config-Files <", 0), 0u) << messages_[0];
    EXPECT_NE(messages_[0].find("<UrlString>: Falsches String-Format."), std::string::npos);
    EXPECT_EQ(messages_[1], ">>> q4Config: Fataler Fehler aufgetreten. Programm bricht ab.");
    // Start-up stopped before the hotkey step, so no registration was tried and the hide timer
    // never started.
    EXPECT_EQ(D().hotkeys.registerCalls, 0);
    EXPECT_FALSE(w.HideTimer()->isActive());
    // Destroying the window still writes the stop line into the one log file.
    windows_.clear();  // main lets the window go on its way out
    const auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFile(files[0]).find("Logging stopped. ["), std::string::npos);
}

}  // namespace
