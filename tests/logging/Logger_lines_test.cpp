// The logger's line layout, switches, levels, further outputs and banner.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <random>

#include "LoggerFixture.h"
#include "platform/log_platform.h"
#include "util/GetVersionInfo.h"

namespace logging_test {
namespace {

using logging::TLogger;

// Builds the four lines a started logger writes first when only file output is on. Each line
// carries the "Logging" prefix and ends in CRLF, and the file line names the log file that was
// opened.
std::string StartLines(const std::string& programPath, const std::string& logFile) {
    const std::string p = DefaultPrefix("Logging");
    return p + "Logging started. [" + programPath + "]\r\n" + p +
           "Writing log to Logfile is enabled. [" + logFile + "]\r\n" + p +
           "Writing log to StdOut is disabled.\r\n" + p +
           "Writing log to EventLog is disabled.\r\n";
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(LoggerTest, DefaultLineLayout) {
    // Started() gives a logger that already has its start lines in today's file, so the message
    // line follows them.
    auto logger = Started();
    logger->Log("hello");
    // With no subsystem the subsystem column is 64 spaces of padding plus a 4-space separator,
    // which makes the 68 spaces. The time stamp is followed by 3 spaces and the counter column by
    // 3 more.
    const std::string expected =
        std::string(kDefaultStamp) + "   123456789   " + std::string(68, ' ') + "hello\r\n";
    EXPECT_EQ(ReadFile(TodayFile()),
              StartLines(programFolder_ + "rorIroz", logFolder_ + "VORT_rorIroz.log") + expected);
}

TEST_F(LoggerTest, StartAndStopLinesOfSetLogging) {
    // The two empty callbacks are set only so that their "enabled" lines appear among the start
    // lines. The stdout capture swallows the console copy of those lines.
    auto logger = Make();
    logger->processLog = [](const std::string&, std::int32_t, double, const std::string&) {};
    logger->processLogStr = [](const std::string&) {};
    logger->FLogToStdOut = true;
    logger->FLogToEventLog = true;
    // File output is switched while logging is still off, so no "enabled now" or "disabled now"
    // line is written.
    logger->SetLogToFile(false);  // inactive: no line
    logger->SetLogToFile(true);
    testing::internal::CaptureStdout();
    logger->SetLogging(true);
    logger->SetLogging(true);  // already on: nothing
    // Console output is turned off before the stop so the stop line reaches only the file and the
    // callbacks. The stop line names both the log file and the program path.
    logger->FLogToStdOut = false;
    logger->SetLogging(false);
    logger->SetLogging(false);  // already off: nothing
    testing::internal::GetCapturedStdout();
    const std::string p = DefaultPrefix("Logging");
    const std::string logFile = logFolder_ + "VORT_rorIroz.log";
    EXPECT_EQ(ReadFile(TodayFile()),
              p + "Logging started. [" + programFolder_ + "rorIroz]\r\n" + p +
                  "Writing log to Logfile is enabled. [" + logFile + "]\r\n" + p +
                  "Writing log to StdOut is enabled.\r\n" + p +
                  "Writing log to EventLog is enabled.\r\n" + p +
                  "Writing log to callback function processLog is enabled.\r\n" + p +
                  "Writing log to callback function processLogStr is enabled.\r\n" + p +
                  "Logging stopped. [" + logFile + "] [" + programFolder_ + "rorIroz]\r\n");
}

TEST_F(LoggerTest, FileOutputSwitchedOffBeforeStart) {
    std::vector<std::string> lines;  // outlives the logger, whose stop line it records
    auto logger = Make();
    logger->processLogStr = [&](const std::string& line) { lines.push_back(line); };
    logger->SetLogToFile(false);
    logger->SetLogging(true);
    EXPECT_TRUE(Files().empty());
    // lines[0] is the "Logging started." line and lines[1] reports the file output, which stays
    // off, so no file exists yet.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], DefaultPrefix("Logging") + "Writing log to Logfile is disabled.");
    // Switching it on writes its line to the file it opens.
    logger->SetLogToFile(true);
    // Before this switch no file existed, so the file now holds only the "enabled now" line.
    EXPECT_EQ(ReadFile(TodayFile()), DefaultPrefix("Logging") +
                                         "Writing log to Logfile is enabled now. [" + logFolder_ +
                                         "VORT_rorIroz.log]\r\n");
    // Switching it off: the line reaches the other outputs, not the file.
    lines.clear();
    logger->SetLogToFile(false);
    EXPECT_EQ(lines, std::vector<std::string>{DefaultPrefix("Logging") +
                                              "Writing log to Logfile is disabled now."});
    // Once file output is off, neither the switch line nor later messages reach the file.
    logger->Log("not in the file");
    EXPECT_EQ(ReadFile(TodayFile()).find("disabled now"), std::string::npos);
    EXPECT_EQ(ReadFile(TodayFile()).find("not in the file"), std::string::npos);
}

TEST_F(LoggerTest, DestructionWritesTheStopLineAndClosesTheFile) {
    { auto logger = Started(); }
    const auto lines = SplitLines(ReadFile(TodayFile()));
    // The stop line comes right after the four start lines when the logger is destroyed.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], DefaultPrefix("Logging") + "Logging stopped. [" + logFolder_ +
                            "VORT_rorIroz.log] [" + programFolder_ + "rorIroz]");
}

TEST_F(LoggerTest, EveryPrefixColumnWhenSwitchedOn) {
    // The expected prefix for each case is built column by column. Ids are padded to 7, the level
    // text to 14 and the subsystem to 64, each followed by 4 spaces. The stamp and the counter are
    // each followed by 3.
    const std::string pid = std::to_string(platform::CurrentProcessId());
    const std::string tid = std::to_string(platform::CurrentThreadId());
    auto pad = [](std::string text, std::size_t width) {
        if (text.size() < width) text.append(width - text.size(), ' ');
        return text;
    };
    const std::string stamp = std::string(kDefaultStamp) + "   ";
    const std::string counter = "123456789   ";
    const std::string sub = pad("Main", 64) + "    ";
    // Each case pairs a switch change with the full prefix that the change should produce.
    struct Case {
        const char* name;
        std::function<void(TLogger&)> set;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {"process id", [](TLogger& l) { l.FShowProcessId = true; },
         stamp + counter + pad(pid, 7) + "    " + sub},
        {"thread id", [](TLogger& l) { l.FShowThreadId = true; },
         stamp + counter + pad(tid, 7) + "    " + sub},
        {"level", [](TLogger& l) { l.FShowLevel = true; },
         stamp + counter + pad("Level 3:", 14) + "    " + sub},
        {"all", [](TLogger& l) { l.FShowProcessId = l.FShowThreadId = l.FShowLevel = true; },
         stamp + counter + pad(pid, 7) + "    " + pad(tid, 7) + "    " + pad("Level 3:", 14) +
             "    " + sub},
        {"none", [](TLogger& l) { l.FShowTimestamp = l.FShowCounter = l.FShowSubsystem = false; },
         ""},
        {"no time stamp", [](TLogger& l) { l.FShowTimestamp = false; }, counter + sub},
        {"no counter", [](TLogger& l) { l.FShowCounter = false; }, stamp + sub},
        {"no subsystem", [](TLogger& l) { l.FShowSubsystem = false; }, stamp + counter},
    };
    // Every case uses a fresh logger and closes its file first, so the file read afterwards holds
    // only this case's line. The same prefix is checked on the processLogStr line and in the file.
    for (const Case& c : cases) {
        auto logger = Started();
        logger->CloseLogFile();
        c.set(*logger);
        std::string line;
        logger->processLogStr = [&](const std::string& l) { line = l; };
        logger->WriteLog("Main", 3, "text");
        // The callback is removed before the file is closed, so no closing output overwrites the
        // captured line.
        logger->processLogStr = nullptr;
        EXPECT_EQ(line, c.prefix + "text") << c.name;
        logger->CloseLogFile();
        EXPECT_EQ(ReadFile(TodayFile(1)), c.prefix + "text\r\n") << c.name;
        logger.reset();
        // Deleting the case's files leaves the folder empty for the next case.
        for (const auto& name : Files()) std::filesystem::remove(logFolder_ + name);
    }
}

TEST_F(LoggerTest, LongColumnsAreNeverCut) {
    std::string line;
    auto logger = Started();
    logger->processLogStr = [&](const std::string& l) { line = l; };
    // A 70-character subsystem is longer than the 64-character column. It is written in full,
    // followed by the usual 4 spaces.
    const std::string subsystem(70, 's');
    logger->FShowLevel = true;
    // INT32_MIN maps to "Fatal Error:". That is 12 characters, padded to 14 and then separated by
    // 4 spaces, which gives the 6 spaces seen after it.
    logger->WriteLog(subsystem, INT32_MIN, "m");
    EXPECT_EQ(line, std::string(kDefaultStamp) + "   123456789   Fatal Error:      " + subsystem +
                        "    m");
}

TEST_F(LoggerTest, MessageAloneInTheFileWhenThePrefixIsOff) {
    auto logger = Started();
    // Only the file line loses its prefix. The copy on stderr keeps the prefix and ends in a plain
    // LF.
    logger->FPrefixInFile = false;
    testing::internal::CaptureStderr();
    logger->Log("bare");
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debug, DefaultPrefix() + "bare\n");
    // Index 4 is the first line after the four start lines.
    EXPECT_EQ(SplitLines(ReadFile(TodayFile())).at(4), "bare");
}

TEST_F(LoggerTest, SubsystemOfTwoSpacesGivesAnEmptyFileLine) {
    auto logger = Started();
    testing::internal::CaptureStderr();
    // A subsystem of exactly two spaces makes the file line empty, while the stderr copy still
    // shows the prefix and the message.
    logger->WriteLog("  ", 0, "spacer");
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debug, DefaultPrefix("  ") + "spacer\n");
    const auto lines = SplitLines(ReadFile(TodayFile()));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "");
}

TEST_F(LoggerTest, MessageWithLineBreaksIsWrittenUnchanged) {
    auto logger = Started();
    // The message is not split or prefixed again, so its second part lands on a file line of its
    // own with no prefix.
    logger->Log("first\r\nsecond");
    EXPECT_EQ(SplitLines(ReadFile(TodayFile())).at(4), DefaultPrefix() + "first");
    EXPECT_EQ(SplitLines(ReadFile(TodayFile())).at(5), "second");
}

TEST_F(LoggerTest, MessagesLongerThan10240BytesAreShortened) {
    std::vector<std::string> messages;
    std::vector<std::string> lines;
    auto logger = Started();
    logger->processLog = [&](const std::string&, std::int32_t, double, const std::string& m) {
        messages.push_back(m);
    };
    logger->processLogStr = [&](const std::string& l) { lines.push_back(l); };
    std::string text;
    // The text is built from repeating lowercase letters, so any cut is visible in the compared
    // prefixes.
    for (int i = 0; i < 20000; ++i) text.push_back(static_cast<char>('a' + i % 26));
    struct Case {
        std::size_t length;
        std::string expected;
    };
    // 10240 bytes pass unchanged. Any longer message keeps its first 10240 bytes behind a marker
    // that gives the full length. For example, a 10241-byte message becomes "[SHORTENED - 10241
    // Bytes Total] " followed by the first 10240 bytes.
    const Case cases[] = {
        {10240, text.substr(0, 10240)},
        {10241, "[SHORTENED - 10241 Bytes Total] " + text.substr(0, 10240)},
        {20000, "[SHORTENED - 20000 Bytes Total] " + text.substr(0, 10240)},
    };
    for (const Case& c : cases) {
        messages.clear();
        lines.clear();
        // Both processLog and processLogStr must see the shortened text, exactly once per message.
        logger->Log(text.substr(0, c.length));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.expected) << c.length;
        EXPECT_EQ(lines, std::vector<std::string>{DefaultPrefix() + c.expected}) << c.length;
    }
    const auto fileLines = SplitLines(ReadFile(TodayFile()));
    EXPECT_EQ(fileLines.at(5), DefaultPrefix() + cases[1].expected);
}

// ---------------------------------------------------------------------------
// Subsystem and level texts

TEST(CleanSubsystem, RemovesEveryZnMarkerAlsoOnesFormedByARemoval) {
    // Removing a marker can create a new one, and that one is removed too. For example, "ZZN:N:"
    // loses "ZN:" at position 1 to leave "ZN:", which is then removed to leave "". The match is
    // case-sensitive, so "zn:" stays, and an incomplete "ZN" is left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"ZN:Main", "Main"}, {"ZZN:N:", ""},         {"ZN:ZN:a", "a"},    {"aZN:b", "ab"},
        {"ZN", "ZN"},        {"zn:Main", "zn:Main"}, {"ZZZN:N:N:x", "x"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TLogger::CleanSubsystem(in), out) << in;
}

TEST(CleanSubsystem, AgreesWithRemovingTheFirstMarkerRepeatedly) {
    // The fixed seed makes the 2000 random strings repeatable. The four-letter alphabet makes
    // overlapping and newly formed markers frequent.
    std::mt19937 random(12345);
    const char alphabet[] = {'Z', 'N', ':', 'a'};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 16);
        for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % 4]);
        std::string naive = text;
        // The reference removes the first "ZN:" and searches again from the start until none is
        // left.
        for (auto pos = naive.find("ZN:"); pos != std::string::npos; pos = naive.find("ZN:")) {
            naive.erase(pos, 3);
        }
        ASSERT_EQ(TLogger::CleanSubsystem(text), naive) << text;
    }
}

TEST_F(LoggerTest, SubsystemColumnShowsTheCleanedText) {
    std::string line;
    auto logger = Started();
    logger->processLogStr = [&](const std::string& l) { line = l; };
    // The column shows the cleaned text, which here is empty, so the line matches the default
    // prefix with no subsystem.
    logger->WriteLog("ZZN:N:", 0, "m");
    EXPECT_EQ(line, DefaultPrefix() + "m");
}

TEST(LevelText, NamesEachLevel) {
    // Every level below -2 is a fatal error, down to INT32_MIN. Levels of 0 and above print their
    // number in full.
    const std::pair<std::int32_t, std::string> cases[] = {
        {-1, "Warning:"},
        {-2, "Error:"},
        {-3, "Fatal Error:"},
        {-7, "Fatal Error:"},
        {INT32_MIN, "Fatal Error:"},
        {0, "Level 0:"},
        {5, "Level 5:"},
        {INT32_MAX, "Level 2147483647:"},
    };
    for (const auto& [level, text] : cases) EXPECT_EQ(TLogger::LevelText(level), text) << level;
}

TEST_F(LoggerTest, LevelsAboveTheMaximumAreDropped) {
    std::vector<std::string> lines;
    auto logger = Started();
    logger->FShowLevel = true;
    // Offset 38 skips the time stamp, its 3 spaces and the 12-character counter column. The 18
    // characters taken are then the level text padded to 14 plus its 4-space separator.
    logger->processLogStr = [&](const std::string& l) { lines.push_back(l.substr(38, 18)); };
    // A level of 10 is dropped and 9 is kept, which shows the default maximum lets 9 through.
    // Negative levels always pass, even after the maximum is lowered to 0.
    logger->WriteLog("", 10, "dropped");
    logger->WriteLog("", 9, "kept");
    logger->WriteLog("", -7, "fatal");
    logger->FMaxLevel = 0;
    logger->WriteLog("", 1, "dropped");
    logger->WriteLog("", -1, "warning");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Level 9:          ", "Fatal Error:      ", "Warning:          "}));
    const std::string file = ReadFile(TodayFile());
    EXPECT_EQ(file.find("dropped"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Outside switches

TEST_F(LoggerTest, LogOffParameterOrFlagSilencesEveryOutput) {
    struct Case {
        std::string parameter;
        bool flagFile;
        bool silenced;
    };
    // The parameter must equal LOG_OFF apart from letter case, so "LOG_OFFX" does not silence. A
    // LOG_OFF.flag file beside the program silences as well.
    const Case cases[] = {
        {"LOG_OFF", false, true}, {"log_off", false, true},   {"Log_Off", false, true},
        {"", true, true},         {"LOG_OFFX", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        firstParameter_ = c.parameter;
        if (c.flagFile) WriteFile(programFolder_ + "LOG_OFF.flag", "");
        std::filesystem::remove_all(logFolder_);
        std::filesystem::create_directories(logFolder_);
        // An old dated log file is placed in a fresh folder for each case. It must be deleted
        // whether or not logging is silenced.
        WriteFile(DatedName("45000", 0), "old");

        int calls = 0;
        testing::internal::CaptureStderr();
        {
            auto logger = Make();
            logger->processLogStr = [&](const std::string&) { ++calls; };
            logger->SetLogging(true);
            logger->Log("message");
            logger->SetLogToFile(false);
        }
        const std::string debug = testing::internal::GetCapturedStderr();
        // Silenced means no callback was called, no log file exists, and exactly three lines went
        // to stderr.
        const bool silent =
            calls == 0 && Files().empty() && std::count(debug.begin(), debug.end(), '\n') == 3;
        EXPECT_EQ(silent, c.silenced) << "'" << c.parameter << "' flag " << c.flagFile;
        EXPECT_FALSE(std::filesystem::exists(DatedName("45000", 0))) << "still cleaned up";
        std::filesystem::remove(programFolder_ + "LOG_OFF.flag");
    }
}

TEST_F(LoggerTest, DebugFlagKeepsLoggingOnWithoutStartOrStopLines) {
    // With DEBUG.flag present the logger is active straight after construction. Switching it off
    // does not deactivate it, and the start and stop lines are never written.
    WriteFile(programFolder_ + "DEBUG.flag", "");
    testing::internal::CaptureStderr();
    {
        auto logger = Make();
        EXPECT_TRUE(logger->Active());
        // No file is opened until something is actually logged.
        EXPECT_TRUE(Files().empty());
        logger->SetLogging(true);
        logger->SetLogging(false);
        EXPECT_TRUE(logger->Active());
        logger->Log("while the flag exists");
    }
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(TodayFile()), DefaultPrefix() + "while the flag exists\r\n");
    // Four lines reach stderr in this run.
    EXPECT_EQ(std::count(debug.begin(), debug.end(), '\n'), 4);
}

TEST_F(LoggerTest, DebugFlagSwitchesOnWhenSwitchingOff) {
    auto logger = Make();
    // The flag is created after construction, so it is found when logging is switched off. That
    // call turns logging on and writes the start lines.
    WriteFile(programFolder_ + "DEBUG.flag", "");
    logger->SetLogging(false);
    EXPECT_TRUE(logger->Active());
    EXPECT_NE(ReadFile(TodayFile()).find("Logging started."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Further outputs

class RecordingEventSource : public platform::EventSource {
  public:
    explicit RecordingEventSource(std::vector<std::string>& record) : record_(record) {}
    // Records each event line in the shared vector with an "event " tag, so its order against the
    // callbacks shows.
    void Report(std::string_view text) override { record_.push_back("event " + std::string(text)); }

  private:
    std::vector<std::string>& record_;
};

TEST_F(LoggerTest, OutputsAreServedInOrderWithTheirArguments) {
    std::vector<std::string> record;
    std::string subsystem, message;
    std::int32_t level = 0;
    double dateTime = 0;
    auto env = Env();
    std::string sourceName;
    // The factory records the source name it is given and hands back a recorder writing into the
    // same vector as the callbacks.
    env.OpenEventSource = [&](const std::string& name) -> std::unique_ptr<platform::EventSource> {
        sourceName = name;
        return std::make_unique<RecordingEventSource>(record);
    };
    TLogger logger("VORT", "rorIroz", env);
    // The event log name is "Application" until a source is opened.
    EXPECT_EQ(logger.EventLogName(), "Application");
    ASSERT_TRUE(logger.OpenEventLog("rorIroz"));
    EXPECT_EQ(sourceName, "rorIroz");
    EXPECT_EQ(logger.EventLogName(), "rorIroz");
    logger.SetLogging(true);

    logger.FLogToEventLog = true;
    logger.FLogToStdOut = true;
    logger.processLog = [&](const std::string& s, std::int32_t l, double d, const std::string& m) {
        subsystem = s;
        level = l;
        dateTime = d;
        message = m;
        record.push_back("processLog");
    };
    logger.processLogStr = [&](const std::string& line) { record.push_back("str " + line); };
    // Start-up output is cleared so only the output of the single WriteLog remains.
    record.clear();
    testing::internal::CaptureStdout();
    logger.WriteLog("ZN:Main", -2, "dial");
    const std::string console = testing::internal::GetCapturedStdout();
    logger.FLogToStdOut = false;

    const std::string line = DefaultPrefix("Main") + "dial";
    EXPECT_EQ(console, line + "\r\n");
    // The event log comes first, then processLog, then processLogStr.
    EXPECT_EQ(record, (std::vector<std::string>{"event " + line, "processLog", "str " + line}));
    // processLog gets the raw subsystem "ZN:Main", while the formatted lines show the cleaned
    // "Main".
    EXPECT_EQ(subsystem, "ZN:Main");
    EXPECT_EQ(level, -2);
    EXPECT_EQ(message, "dial");
    // The date is a day number plus the fraction of the day elapsed. Here 14:02:07.123 is
    // 50527.123 seconds, and dividing by 86400 gives about 0.5848.
    const double expected = 45366.0 + (14 * 3600 + 2 * 60 + 7.123) / 86400.0;
    EXPECT_NEAR(dateTime, expected, 1e-9);
}

TEST_F(LoggerTest, EventLogWithoutASourceIsSkippedQuietly) {
    std::string line;
    auto logger = Started();
    // The logger has no event source, so the event log step is skipped and the callback still
    // receives the line.
    logger->FLogToEventLog = true;
    logger->processLogStr = [&](const std::string& l) { line = l; };
    logger->Log("still here");
    EXPECT_EQ(line, DefaultPrefix() + "still here");
}

TEST_F(LoggerTest, ThrowingCallbackSkipsTheRestOfThatMessageOnly) {
    int strCalls = 0;
    auto logger = Started();
    bool throwing = true;
    logger->processLog = [&](const std::string&, std::int32_t, double, const std::string&) {
        // The throw stops the rest of this message's outputs, so processLogStr misses "first". The
        // file already holds it, and the exception does not escape Log.
        if (throwing) throw std::runtime_error("callback failed");
    };
    logger->processLogStr = [&](const std::string&) { ++strCalls; };
    EXPECT_NO_THROW(logger->Log("first"));
    EXPECT_EQ(strCalls, 0);
    EXPECT_NE(ReadFile(TodayFile()).find("first"), std::string::npos);
    throwing = false;
    logger->Log("second");
    EXPECT_EQ(strCalls, 1);
}

// Runs the body with the standard output open for reading only, as in a
// program started without a console, and puts it back afterwards.
template <typename Body>
void WithoutConsole(Body body) {
    // The current standard output is kept as a duplicate so it can be put back after the body
    // runs.
    const int saved = ::dup(STDOUT_FILENO);
    // Opening /dev/null read-only makes writes to standard output fail.
    const int readOnly = ::open("/dev/null", O_RDONLY);
    ::dup2(readOnly, STDOUT_FILENO);
    ::close(readOnly);
    body();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
}

TEST_F(LoggerTest, ConsoleOutputWithoutConsoleBindsTheConsoleDeviceOnce) {
    const std::string device = root_ + "/console";
    WriteFile(device, "");
    auto env = Env();
    // Without a usable console the logger falls back to this device file.
    env.ConsoleDevice = device;
    TLogger logger("VORT", "rorIroz", env);
    logger.SetLogging(true);
    logger.FLogToStdOut = true;
    std::string bound, fresh;
    WithoutConsole([&] {
        logger.Log("first");
        // A new file under the device's name must not be opened again: the
        // standard output stays bound to the first one.
        std::filesystem::rename(device, device + ".bound");
        WriteFile(device, "");
        logger.Log("second");
        bound = ReadFile(device + ".bound");
        fresh = ReadFile(device);
        logger.FLogToStdOut = false;
    });
    // Both messages reach the renamed file, and the new file under the device name stays empty.
    EXPECT_EQ(bound, DefaultPrefix() + "first\r\n" + DefaultPrefix() + "second\r\n");
    EXPECT_EQ(fresh, "");
}

TEST_F(LoggerTest, ConsoleFailureSkipsTheEventLogAndCallbacks) {
    int calls = 0;
    // Because no console device exists, the console write fails. The event log and the callbacks
    // are then skipped for that message, while the file was already written before the console.
    auto logger = Started();  // its console device does not exist
    logger->FLogToStdOut = true;
    logger->processLogStr = [&](const std::string&) { ++calls; };
    WithoutConsole([&] {
        logger->Log("no console");
        logger->FLogToStdOut = false;
    });
    EXPECT_EQ(calls, 0);
    EXPECT_NE(ReadFile(TodayFile()).find("no console"), std::string::npos)
        << "the file comes first";
}

TEST(NullLogger, WritesNothingAndDoesNotFail) {
    // A null logger is accepted by both free functions.
    logging::Log(nullptr, "nothing");
    logging::WriteLog(nullptr, "Main", 0, "nothing");
}

// ---------------------------------------------------------------------------
// Start banner

class BannerTest : public LoggerTest {
  protected:
    // Builds a logger with the given program and module paths and returns the banner text without
    // logging it.
    std::string Banner(const std::string& exe, const std::string& module) {
        auto env = Env();
        env.ProgramPath = exe;
        env.ModulePath = module;
        TLogger logger("VORT", "rorIroz", env);
        return logger.GetPrintStartScreen();
    }
    // The closing frame, followed by the version header and the version dump of the module.
    static std::string Tail(const std::string& module) {
        return "\\\\***************************************************//\r\n\r\n\r\n"
               "** VERSION INFO ** rorIroz logging library 1.0\r\n" +
               util::GetVersionInfoDump(module) + "\r\n";
    }
    // The banner starts with two empty lines before the top frame.
    const std::string open_ =
        "\r\n\r\n//***************************************************\\\\\r\n";
    // The date line depends on the fixture's fixed clock.
    const std::string dateLine_ =
        "|     Friday, 2024-03-15 --- 14:02:07" + std::string(17, ' ') + "|\r\n";
};

TEST_F(BannerTest, LayoutWithoutModuleLine) {
    const std::string exe = "/opt/vort/rorIroz";
    const std::string version = util::GetFileVersionString(exe);
    std::string exeLine = "|     EXE: rorIroz v" + version + " - STARTING";
    // The EXE line is padded so that, with its closing bar, it is 55 characters long.
    exeLine.append(54 - exeLine.size(), ' ');
    exeLine += "|\r\n";
    EXPECT_EQ(Banner(exe, exe), open_ + exeLine + dateLine_ + Tail(exe));
    // Paths that differ only in letter case name the same file.
    EXPECT_EQ(Banner(exe, "/OPT/VORT/RORIROZ"),
              open_ + exeLine + dateLine_ + Tail("/OPT/VORT/RORIROZ"));
}

TEST_F(BannerTest, ModuleLineWhenTheLoggingCodeLivesElsewhere) {
    const std::string exe = "/opt/vort/rorIroz";
    const std::string module = "/opt/vort/liblogging.so";
    const std::string banner = Banner(exe, module);
    // A MOD line appears only when the module path differs from the program path. It sits between
    // the EXE line and the date line.
    std::string modLine = "|     MOD: liblogging.so v" + util::GetFileVersionString(module);
    modLine.append(54 - modLine.size(), ' ');
    modLine += "|\r\n";
    EXPECT_NE(banner.find("STARTING"), std::string::npos);
    const auto mod = banner.find(modLine);
    ASSERT_NE(mod, std::string::npos) << banner;
    EXPECT_EQ(banner.substr(mod + modLine.size(), dateLine_.size()), dateLine_);
    EXPECT_EQ(banner.substr(banner.size() - Tail(module).size()), Tail(module));
}

TEST_F(BannerTest, LongExecutableNameIsNotCut) {
    const std::string name = "a-very-long-executable-name-for-the-dialer";
    const std::string exe = "/opt/" + name;
    const std::string banner = Banner(exe, exe);
    const std::string text =
        "EXE: " + name + " v" + util::GetFileVersionString(exe) + " - STARTING";
    // The text is longer than the 48-character space inside the frame, so the closing bar directly
    // follows it with no padding.
    ASSERT_GT(text.size(), 48u);
    EXPECT_NE(banner.find("\r\n|     " + text + "|\r\n"), std::string::npos) << banner;
}

TEST(FrameLine, PadsTo55Characters) {
    // A framed line is the bar, 5 spaces, the text padded to 48, and the bar, 55 characters in
    // all. Longer text is kept in full and the line grows.
    EXPECT_EQ(TLogger::FrameLine(""), "|" + std::string(53, ' ') + "|");
    EXPECT_EQ(TLogger::FrameLine(std::string(48, 'x')), "|     " + std::string(48, 'x') + "|");
    EXPECT_EQ(TLogger::FrameLine(std::string(47, 'x')), "|     " + std::string(47, 'x') + " |");
    EXPECT_EQ(TLogger::FrameLine(std::string(50, 'x')), "|     " + std::string(50, 'x') + "|");
}

TEST_F(BannerTest, PrintStartScreenLogsTheBannerAsOneMessage) {
    auto env = Env();
    env.ModulePath = env.ProgramPath;
    TLogger logger("VORT", "rorIroz", env);
    logger.SetLogging(true);
    const std::string banner = logger.GetPrintStartScreen();
    logger.PrintStartScreen();
    const std::string file = ReadFile(TodayFile());
    const std::string start =
        StartLines(programFolder_ + "rorIroz", logFolder_ + "VORT_rorIroz.log");
    ASSERT_EQ(file.substr(0, start.size()), start);
    // The banner is logged as one message after the start lines. Its leading CRLF leaves the
    // prefix alone on the first line.
    EXPECT_EQ(file.substr(start.size()), DefaultPrefix() + banner + "\r\n");
    EXPECT_EQ(file.substr(start.size(), DefaultPrefix().size() + 2), DefaultPrefix() + "\r\n")
        << "the prefix stands alone on its line";
}

}  // namespace
}  // namespace logging_test
