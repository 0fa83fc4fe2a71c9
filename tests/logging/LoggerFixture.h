#pragma once
// A logger under test: its own temporary APPDATA and program folder, a clock
// and a counter the test sets, and readers for the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "logging/Logger.h"

namespace logging_test {

// The moment of a local date and time.
inline std::chrono::system_clock::time_point LocalMoment(int year, int month, int day, int hour,
                                                         int minute, int second, int milli = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(milli);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Lines of a log file, split at CR LF; the text after the last CR LF (a
// partial line) comes last and is empty when the file ends with a line end.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The moment most tests run at: Friday, 15 March 2024, 14:02:07.123, day 45366.
inline std::chrono::system_clock::time_point DefaultMoment() {
    return LocalMoment(2024, 3, 15, 14, 2, 7, 123);
}
inline constexpr const char* kDefaultStamp = "2024-03-15 14:02:07.123";
inline constexpr const char* kDefaultDay = "45366";
inline constexpr std::int64_t kDefaultCounter = 123456789;

// The prefix of a line with the default switches, the fixed clock and counter.
inline std::string DefaultPrefix(const std::string& subsystem = "") {
    std::string column = subsystem;
    if (column.size() < 64) column.append(64 - column.size(), ' ');
    return std::string(kDefaultStamp) + "   " + std::to_string(kDefaultCounter) + "   " + column +
           "    ";
}

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::umask(022);
        char pattern[] = "/tmp/rorIroz-logtest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        appData_ = root_ + "/appdata";
        programFolder_ = root_ + "/bin/";
        std::filesystem::create_directories(appData_);
        std::filesystem::create_directories(programFolder_);
        ::setenv("APPDATA", appData_.c_str(), 1);
        logFolder_ = appData_ + "/VORT/LOG/";
    }

    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    logging::TLoggerEnvironment Env() {
        logging::TLoggerEnvironment env;
        env.Now = [this] { return now_; };
        env.Counter = [this] { return counter_; };
        env.ProgramPath = programFolder_ + "rorIroz";
        env.ProgramFolder = programFolder_;
        env.FirstParameter = [this] { return firstParameter_; };
        env.ConsoleDevice = root_ + "/no-console-device";
        return env;
    }

    std::unique_ptr<logging::TLogger> Make(const std::string& prog = "VORT",
                                           const std::string& module = "rorIroz") {
        return std::make_unique<logging::TLogger>(prog, module, Env());
    }

    // A started logger whose start lines went to file (0); the next line
    // goes to file (0) as well.
    std::unique_ptr<logging::TLogger> Started() {
        auto logger = Make();
        logger->SetLogging(true);
        return logger;
    }

    std::string DatedName(const std::string& day, int n, const std::string& base = "VORT_rorIroz") {
        return logFolder_ + base + "[" + day + "](" + std::to_string(n) + ").log";
    }
    std::string TodayFile(int n = 0) { return DatedName(kDefaultDay, n); }

    // File names of the log folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(logFolder_, ec)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
    std::string appData_;
    std::string programFolder_;
    std::string logFolder_;
    std::chrono::system_clock::time_point now_ = DefaultMoment();
    std::int64_t counter_ = kDefaultCounter;
    std::string firstParameter_;
};

}  // namespace logging_test
