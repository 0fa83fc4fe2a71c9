// The logger's folders, file names, clean-up, opening, roll-over and write
// failures.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "LoggerFixture.h"
#include "platform/log_platform.h"
#include "platform/process.h"

namespace logging_test {
namespace {

using logging::TLogger;

// ---------------------------------------------------------------------------
// Day numbers and folders

TEST(DayNumber, CountsDaysFromTheSerialDateOrigin) {
    // Each case pairs a calendar date with its expected day number, counted from 1899-12-30 as day
    // 0. For example, 1900-03-01 gives 61, which is 2 + 31 + 28, so 1900 is not treated as a leap
    // year. Dates before the origin give negative numbers.
    struct Case {
        int year;
        unsigned month, day;
        std::int64_t serial;
    };
    const Case cases[] = {{1899, 12, 30, 0},    {1900, 1, 1, 2},       {1900, 3, 1, 61},
                          {1970, 1, 1, 25569},  {2000, 2, 29, 36585},  {2024, 3, 15, 45366},
                          {2024, 3, 16, 45367}, {1600, 3, 1, -109511}, {9999, 12, 31, 2958465}};
    // Each case is checked separately, and the streamed date names the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(logging::SerialDay(c.year, c.month, c.day), c.serial)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

// TodayNumber goes by the local calendar date of the moment. A moment 1 ms before midnight still
// gives 45366, and midnight itself gives 45367.
TEST(DayNumber, FollowsTheLocalDateAcrossMidnight) {
    EXPECT_EQ(logging::TodayNumber(LocalMoment(2024, 3, 15, 0, 0, 0, 0)), "45366");
    EXPECT_EQ(logging::TodayNumber(LocalMoment(2024, 3, 15, 23, 59, 59, 999)), "45366");
    EXPECT_EQ(logging::TodayNumber(LocalMoment(2024, 3, 16, 0, 0, 0, 0)), "45367");
}

// Keeps the folder variables of the process as they were.
class FolderTest : public LoggerTest {
  protected:
    // Saves XDG_STATE_HOME before the tests change it, remembering whether it was set at all.
    // TearDown can then either restore it or remove it.
    void SetUp() override {
        LoggerTest::SetUp();
        const char* state = std::getenv("XDG_STATE_HOME");
        hadState_ = state != nullptr;
        if (state) state_ = state;
    }
    // The variable is restored first, and the base fixture's temporary tree is removed after it.
    void TearDown() override {
        if (hadState_) {
            ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        LoggerTest::TearDown();
    }

  private:
    // Distinguishes an unset variable from one set to an empty value, so TearDown restores the
    // exact state.
    bool hadState_ = false;
    std::string state_;
};

// The APPDATA path is normalised before "VORT/" is added. Trailing slashes, "..", "." and doubled
// slashes are all resolved, and a relative path is resolved against the current directory.
TEST_F(FolderTest, AppDataGivesTheVortFolder) {
    struct Case {
        std::string appData;
        std::string base;
    };
    const std::string cwd = std::filesystem::current_path().string();
    const Case cases[] = {
        {"/srv/data", "/srv/data/VORT/"},      {"/srv/data/", "/srv/data/VORT/"},
        {"/srv/a/../data", "/srv/data/VORT/"}, {"/srv//data/./", "/srv/data/VORT/"},
        {"rel", cwd + "/rel/VORT/"},
    };
    for (const Case& c : cases) {
        ::setenv("APPDATA", c.appData.c_str(), 1);
        EXPECT_EQ(logging::GetBaseFolder(programFolder_), c.base) << c.appData;
        // The log folder is always the base folder plus "LOG/".
        EXPECT_EQ(logging::GetLogFolder(programFolder_), c.base + "LOG/") << c.appData;
    }
}

// A blank APPDATA, or one holding only whitespace, counts as unset. The base folder then comes
// from XDG_STATE_HOME, here a path that contains the logon name.
TEST_F(FolderTest, BlankAppDataFallsBackToTheUserFolder) {
    const std::string logon = platform::LogonName();
    ASSERT_FALSE(logon.empty());
    const std::string state = root_ + "/" + logon + "-state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    for (const char* blank : {"", "   ", " \t\r\n "}) {
        ::setenv("APPDATA", blank, 1);
        EXPECT_EQ(logging::GetBaseFolder(programFolder_), state + "/VORT/");
    }
    ::unsetenv("APPDATA");
    // With APPDATA removed entirely, GetFallbackFolder gives the same folder that the blank cases
    // gave.
    EXPECT_EQ(logging::GetFallbackFolder(programFolder_), state + "/VORT/");
    // The user folder is created when missing.
    EXPECT_TRUE(std::filesystem::is_directory(state));
    // The state folder created by the lookup is owner-only, even though the umask set by the
    // fixture would give 0755.
    EXPECT_EQ(ModeOf(state), 0700u);

    // Letter case does not matter, and a service account's folder counts too.
    std::string upper = logon;
    // Upper-cases the logon name, so the next check shows that the name is matched without regard
    // to letter case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string upperState = root_ + "/" + upper + "-state";
    ::setenv("XDG_STATE_HOME", upperState.c_str(), 1);
    EXPECT_EQ(logging::GetFallbackFolder(programFolder_), upperState + "/VORT/");
    // A path ending in the service account's folder name is accepted even though it does not name
    // the logon user.
    const std::string service = root_ + "/LocalService";
    ::setenv("XDG_STATE_HOME", service.c_str(), 1);
    EXPECT_EQ(logging::GetFallbackFolder(programFolder_), service + "/VORT/");
}

// The state path is "plain", so it cannot name the user. The test is skipped if the temporary root
// happens to contain the logon name.
TEST_F(FolderTest, UserFolderThatNeitherNamesNorBelongsToTheUserGivesTheAllUsersFolder) {
    const std::string logon = platform::LogonName();
    const std::string state = root_ + "/plain";
    if (state.find(logon) != std::string::npos) GTEST_SKIP() << "temporary path names the user";
    ::unsetenv("APPDATA");
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The user's own folder counts even when its path does not name the user.
    EXPECT_EQ(logging::GetFallbackFolder(programFolder_), state + "/VORT/");
    // Someone else's folder does not.
    if (::geteuid() != 0) GTEST_SKIP() << "handing the folder to another user needs root";
    // Hands the folder to another uid. After that, neither its path nor its owner ties it to the
    // user.
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(std::filesystem::is_directory("/var/lib"));
    // With the user folder rejected, the all-users folder under /var/lib is used. The assertion
    // above makes sure that folder exists on this machine.
    EXPECT_EQ(logging::GetFallbackFolder(programFolder_), "/var/lib/VORT/");
}

// Stderr stands in for the debugger output. The constructor announces itself there with three
// lines: its arguments, the undated log file, and then the log folder.
TEST_F(FolderTest, ConstructionCreatesOwnerOnlyFoldersAndAnnouncesItself) {
    testing::internal::CaptureStderr();
    auto logger = Make();
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debug,
              "TLogger.Create('VORT', 'rorIroz')\n"
              "FLogFile = '" +
                  logFolder_ +
                  "VORT_rorIroz.log'\n"
                  "FLogFile = '" +
                  logFolder_ + "'\n");
    EXPECT_EQ(logger->LogFolder(), logFolder_);
    EXPECT_EQ(logger->LogFile(), logFolder_ + "VORT_rorIroz.log");
    // The folders the constructor creates get 0700. The existing APPDATA folder keeps the 0755
    // that came from the fixture's umask of 022.
    EXPECT_EQ(ModeOf(appData_ + "/VORT"), 0700u);
    EXPECT_EQ(ModeOf(logFolder_), 0700u);
    EXPECT_EQ(ModeOf(appData_), 0755u) << "an existing folder keeps its mode";
    EXPECT_TRUE(Files().empty()) << "construction creates no log file";
    // A freshly constructed logger is inactive until SetLogging(true) is called.
    EXPECT_FALSE(logger->Active());
}

// The program name is checked before the module name, so both names empty gives the program-name
// message. The messages contain CR LF and UTF-8 umlauts.
TEST_F(FolderTest, EmptyNamesRaiseTheirMessagesAfterTheFolderIsMade) {
    const std::string m1 =
        "TLogger.makeNewLog:\r\nDer Parameter _ProgName des Konstruktors von TLogger bzw. der "
        "Funktion SetNewLogFile(_ProgName, _ModuleName) ist ein Leerstring.\r\nDieser stellt ein "
        "Programm-Kuerzel dar, um Log-Dateien eines Moduls f\xC3\xBCr verschiedene "
        "Programm-Anwendungen unterscheidbar zu machen.\r\n\r\nHinweis !!! Sie k\xC3\xB6nnen die "
        "Funktion uProgUtils.PrognameToinItial() erweitern (siehe Kommentar in der Funktion). ";
    const std::string m2 =
        "TLogger.makeNewLog:\r\nSie haben vergessen, dem  Logger einen Modulnamen zuzuweisen!!";
    struct Case {
        std::string prog, module, message;
    };
    // For each case, the constructor must throw std::invalid_argument with exactly that message.
    // Reaching ADD_FAILURE means no exception was thrown.
    for (const Case& c : {Case{"", "rorIroz", m1}, Case{"", "", m1}, Case{"VORT", "", m2}}) {
        try {
            TLogger logger(c.prog, c.module, Env());
            ADD_FAILURE() << "no exception for '" << c.prog << "', '" << c.module << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The log folder already exists, so folder creation happens before the name checks throw.
    EXPECT_TRUE(std::filesystem::is_directory(logFolder_));
}

// The first dated file opened by a started logger is 0600, and its folder is 0700.
TEST_F(FolderTest, LogFileAndFolderAreOwnerOnly) {
    auto logger = Started();
    EXPECT_EQ(ModeOf(TodayFile()), 0600u);
    EXPECT_EQ(ModeOf(logFolder_), 0700u);
}

// ---------------------------------------------------------------------------
// File names and clean-up

TEST_F(LoggerTest, FirstLineOpensTheDatedFileWithNumberZero) {
    auto logger = Make();
    EXPECT_TRUE(Files().empty());
    // Logging while inactive must not create a file.
    logger->Log("not active");
    EXPECT_TRUE(Files().empty()) << "an inactive logger opens no file";
    // Switching logging on writes the start lines at once, which opens the dated file with number
    // 0.
    logger->SetLogging(true);
    EXPECT_EQ(Files(), std::vector<std::string>{"VORT_rorIroz[45366](0).log"});
    EXPECT_TRUE(logger->FileOpen());
}

// Numbers 0 and 2 are taken, so the start opens 1. After CloseLogFile, the next Log reopens on its
// own: 0, 1 and 2 all now hold text, so it takes 3. A second logger then gets 4.
TEST_F(LoggerTest, EachOpeningTakesTheLowestFreeNumber) {
    std::filesystem::create_directories(logFolder_);
    WriteFile(TodayFile(0), "earlier run\r\n");
    WriteFile(TodayFile(2), "earlier run\r\n");
    auto logger = Started();
    EXPECT_NE(ReadFile(TodayFile(1)), "");
    EXPECT_EQ(ReadFile(TodayFile(0)), "earlier run\r\n");
    logger->CloseLogFile();
    logger->Log("after close");
    EXPECT_NE(ReadFile(TodayFile(3)).find("after close"), std::string::npos);
    // A second logger of the same program, as a second process on the same
    // day would be, writes its own file.
    auto second = Started();
    EXPECT_NE(ReadFile(TodayFile(4)).find("Logging started."), std::string::npos);
}

// Construction removes the program's older .log files. Matching is case-sensitive on the
// program-name prefix but not on the extension, and today's dated files survive. Files of other
// programs, other extensions and other prefixes are kept.
TEST_F(LoggerTest, CleanUpKeepsOnlyTodaysFilesOfTheProgram) {
    std::filesystem::create_directories(logFolder_);
    const std::vector<std::pair<std::string, bool>> files = {
        {"VORT_rorIroz[45365](0).log", false},  // yesterday
        {"VORT_rorIroz[45366](0).log", true},   // today
        {"VORT_rorIroz.log", false},            // the undated base name
        {"VORT_other[45000](3).log", false},    // another module of the program
        {"VORT.log", false},
        {"VORT_rorIroz[45365](0).LOG", false},  // the pattern ignores letter case
        {"vort_rorIroz[45365](0).log", true},   // the program name must match exactly
        {"OTHER_x[45000](0).log", true},        // another program
        {"VORT_rorIroz[45365](0).txt", true},   // not a log file
        {"xVORT_rorIroz[1](0).log", true},      // does not begin with the program name
    };
    for (const auto& [name, kept] : files) WriteFile(logFolder_ + name, "x");
    // A directory whose name matches the pattern must survive the clean-up.
    std::filesystem::create_directories(logFolder_ + "VORT_folder.log");

    auto logger = Make();
    for (const auto& [name, kept] : files) {
        EXPECT_EQ(std::filesystem::exists(logFolder_ + name), kept) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(logFolder_ + "VORT_folder.log"));
}

// For "AB_CD", files starting with "AB", the part before the underscore, are also cleaned. So the
// old "ABX" file goes, while "AC" and today's files stay.
TEST_F(LoggerTest, ProgramNameWithUnderscoreAlsoCleansTheShorterPrefix) {
    std::filesystem::create_directories(logFolder_);
    const std::vector<std::pair<std::string, bool>> files = {
        {"AB_CD_x[45000](0).log", false},
        {"ABX[45000](0).log", false},  // begins with AB, the part before '_'
        {"AB.log", false},
        {"AB_CD_x[45366](0).log", true},
        {"ABX[45366](1).log", true},
        {"AC[45000](0).log", true},
    };
    for (const auto& [name, kept] : files) WriteFile(logFolder_ + name, "x");
    TLogger logger("AB_CD", "x", Env());
    for (const auto& [name, kept] : files) {
        EXPECT_EQ(std::filesystem::exists(logFolder_ + name), kept) << name;
    }
}

// A leading underscore leaves an empty part before '_'. The test pins that this does not turn
// every file into a match: "OTHER" survives and only "_X" files go.
TEST_F(LoggerTest, ProgramNameStartingWithUnderscoreDoesNotWipeOtherPrograms) {
    std::filesystem::create_directories(logFolder_);
    WriteFile(logFolder_ + "OTHER[45000](0).log", "x");
    WriteFile(logFolder_ + "_X_m[45000](0).log", "x");
    TLogger logger("_X", "m", Env());
    EXPECT_TRUE(std::filesystem::exists(logFolder_ + "OTHER[45000](0).log"));
    EXPECT_FALSE(std::filesystem::exists(logFolder_ + "_X_m[45000](0).log"));
}

// The file written after construction is removed when SetLogging opens the day's file, so clean-up
// also runs on each opening.
TEST_F(LoggerTest, OpeningAFileCleansUpAgain) {
    auto logger = Make();
    WriteFile(DatedName("45000", 0), "old");
    logger->SetLogging(true);
    EXPECT_EQ(Files(), std::vector<std::string>{"VORT_rorIroz[45366](0).log"});
}

// An open file keeps being written after midnight: the line carries the new date, but the name
// keeps yesterday's day number. The next opening uses the new day number, and the clean-up at that
// opening removes yesterday's file.
TEST_F(LoggerTest, AfterMidnightTheOpenFileContinuesAndTheNextOpeningMovesOn) {
    now_ = LocalMoment(2024, 3, 15, 23, 59, 59, 999);
    auto logger = Started();
    now_ = LocalMoment(2024, 3, 16, 0, 0, 0, 1);
    logger->Log("after midnight");
    EXPECT_NE(ReadFile(TodayFile(0)).find("2024-03-16 00:00:00.001"), std::string::npos);
    EXPECT_EQ(Files(), std::vector<std::string>{"VORT_rorIroz[45366](0).log"});

    logger->CloseLogFile();
    logger->Log("next file");
    EXPECT_EQ(Files(), std::vector<std::string>{"VORT_rorIroz[45367](0).log"});
}

// ---------------------------------------------------------------------------
// Another process holding a file

// In a child process: the debugger output of its lines goes nowhere.
void QuietStderr() {
    // Redirects the child's stderr to /dev/null, so the logger's debugger lines from many
    // processes do not flood the test output.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
}

// A child process that holds an exclusive flock on a file until destroyed.
class HeldFile {
  public:
    // Two pipes act as a handshake. "ready" carries 'y' or 'n' from the child once the lock and
    // write are done, and "release" keeps the child alive until the parent closes its end.
    HeldFile(const std::string& path, const std::string& content) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // The file is truncated and recreated as 0600 before it is locked, so any earlier
            // content is replaced by the given content.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0 &&
                       ::write(fd, content.data(), content.size()) ==
                           static_cast<ssize_t>(content.size()))
                          ? 'y'
                          : 'n';
            (void)!::write(ready[1], &ok, 1);
            // This read blocks until the destructor closes the write end. End of file then makes
            // it return, and the child exits.
            char done;
            (void)!::read(release[0], &done, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // Only the write end of "release" stays open in the parent. The destructor closes it to
        // free the child.
        release_ = release[1];
        // Defaults to 'n', so a child that dies before answering leaves Held() false.
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        held_ = ok == 'y';
    }
    // Closing the release end lets the child exit. waitpid then reaps it, so the lock is gone once
    // the destructor returns.
    ~HeldFile() {
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Both an empty held file and a non-empty held file are refused with EWOULDBLOCK, and the holder's
// content is left untouched.
TEST_F(LoggerTest, ExclusiveOpenRefusesAFileAnotherProcessHolds) {
    std::filesystem::create_directories(logFolder_);
    for (const std::string content : {"", "the other process's line\r\n"}) {
        const std::string path = logFolder_ + "held.log";
        HeldFile holder(path, content);
        ASSERT_TRUE(holder.Held());
        int error = 0;
        platform::UniqueFd fd = platform::OpenLogFileExclusive(path, error);
        EXPECT_FALSE(fd.Valid());
        EXPECT_EQ(error, EWOULDBLOCK);
        EXPECT_EQ(ReadFile(path), content);
    }
}

// An unlocked file that already has content is refused too, with the same EWOULDBLOCK. This shows
// the open takes only files that are empty.
TEST_F(LoggerTest, ExclusiveOpenTakesOnlyAnEmptyFileAndRefusesLinks) {
    std::filesystem::create_directories(logFolder_);
    int error = 0;
    // Another run's finished file, no longer held: still not ours.
    const std::string finished = logFolder_ + "finished.log";
    WriteFile(finished, "finished run\r\n");
    EXPECT_FALSE(platform::OpenLogFileExclusive(finished, error).Valid());
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_EQ(ReadFile(finished), "finished run\r\n");

    const std::string path = logFolder_ + "new.log";
    platform::UniqueFd fd = platform::OpenLogFileExclusive(path, error);
    ASSERT_TRUE(fd.Valid()) << error;
    // A valid descriptor above 2 is not one of the standard streams.
    EXPECT_GT(fd.Get(), 2);
    EXPECT_EQ(ModeOf(path), 0600u);

    const std::string target = root_ + "/target";
    // The link points at a path that does not exist. The open must neither follow it nor create
    // the target.
    std::filesystem::create_symlink(target, logFolder_ + "dangling.log");
    EXPECT_FALSE(platform::OpenLogFileExclusive(logFolder_ + "dangling.log", error).Valid());
    EXPECT_FALSE(std::filesystem::exists(target)) << "no file made through the link";
}

// While another process locks file 0, the start lines and later lines go to file 1.
TEST_F(LoggerTest, FileHeldByAnotherProcessGetsTheNextNumber) {
    std::filesystem::create_directories(logFolder_);
    HeldFile holder(TodayFile(0), "held\r\n");
    ASSERT_TRUE(holder.Held());
    auto logger = Started();
    logger->Log("mine");
    EXPECT_EQ(ReadFile(TodayFile(0)), "held\r\n");
    EXPECT_NE(ReadFile(TodayFile(1)).find("mine"), std::string::npos);
}

// Six forked processes start logging at the same moment. Each must end up with its own numbered
// file holding only its own lines.
TEST_F(LoggerTest, ProcessesStartingTogetherWriteSeparateWholeFiles) {
    constexpr int kProcesses = 6;
    constexpr int kLines = 50;
    auto logger = Make();  // makes the folder
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child blocks on the "go" pipe, so all of them construct their loggers together once
        // it reaches end of file.
        if (pid == 0) {
            ::close(go[1]);
            QuietStderr();
            char c;
            (void)!::read(go[0], &c, 1);  // all start at once
            {
                TLogger child("VORT", "rorIroz", Env());
                // Hiding the counter makes each line end in "process N", so the owner can be read
                // after the last space.
                child.FShowCounter = false;
                child.SetLogging(true);
                for (int i = 0; i < kLines; ++i) child.Log("process " + std::to_string(p));
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // end of file releases every child
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto names = Files();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kProcesses));
    std::vector<bool> seen(kProcesses, false);
    for (int n = 0; n < kProcesses; ++n) {
        const auto lines = SplitLines(ReadFile(TodayFile(n)));
        // With the counter hidden, a file splits into 4 start lines, 50 message lines, 1 stop line
        // and the empty tail after the final CR LF, which is 56 in all.
        ASSERT_EQ(lines.size(), 4u + kLines + 1 + 1) << n;  // start, lines, stop, end
        const std::string owner = lines[4].substr(lines[4].rfind(' ') + 1);
        const int p = std::stoi(owner);
        ASSERT_GE(p, 0);
        ASSERT_LT(p, kProcesses);
        EXPECT_FALSE(seen[static_cast<std::size_t>(p)]) << "two files of process " << p;
        seen[static_cast<std::size_t>(p)] = true;
        for (int i = 0; i < kLines; ++i) {
            // All message lines of a file have the same length. So the last 9 characters, "process
            // N" for a one-digit N, can be cut at the same offset from every line.
            EXPECT_EQ(lines[4 + static_cast<std::size_t>(i)].substr(lines[4].size() - 9),
                      "process " + owner);
        }
        EXPECT_EQ(lines.back(), "");
    }
}

// ---------------------------------------------------------------------------
// Roll-over and write failures

TEST_F(LoggerTest, FileReachesExactlyTheLimitAndTheNextLineOpensTheNextNumber) {
    // The start lines went to file 0 and closing it forces a new file. The limit is then set to
    // exactly three message lines.
    auto logger = Started();
    logger->CloseLogFile();
    const std::string line = DefaultPrefix() + "0123456789" + "\r\n";
    logger->FMaxFileSize = static_cast<std::uint32_t>(3 * line.size());
    for (int i = 0; i < 3; ++i) logger->Log("0123456789");
    EXPECT_EQ(ReadFile(TodayFile(1)).size(), 3 * line.size());
    EXPECT_EQ(logger->BytesWritten(), 3 * line.size());
    // The file is already at the limit, so the fourth line opens file 2. BytesWritten restarts at
    // that line's size.
    logger->Log("0123456789");
    EXPECT_EQ(ReadFile(TodayFile(1)).size(), 3 * line.size());
    EXPECT_EQ(ReadFile(TodayFile(2)), line);
    EXPECT_EQ(logger->BytesWritten(), line.size());

    // A line longer than the limit still gets written, alone in a new file.
    logger->FMaxFileSize = 10;
    logger->Log("0123456789");
    EXPECT_EQ(ReadFile(TodayFile(3)), line);
}

// Injects ENOSPC through the WriteFile hook. This shows that a full disk switches file output off,
// closes the file and reports that through processLogStr and stderr, and that lines still reach
// processLogStr.
TEST_F(LoggerTest, DiskFullSwitchesTheFileOutputOffUntilSwitchedOnAgain) {
    bool diskFull = false;
    int writes = 0;
    auto env = Env();
    env.WriteFile = [&](int fd, const char* data, std::size_t size) -> long {
        ++writes;
        if (diskFull) {
            errno = ENOSPC;
            return -1;
        }
        return static_cast<long>(::write(fd, data, size));
    };
    // Declared before the logger, so it is destroyed after the logger's destructor has pushed the
    // stop line.
    std::vector<std::string> lines;  // outlives the logger, whose stop line it records
    TLogger logger("VORT", "rorIroz", env);
    logger.processLogStr = [&](const std::string& line) { lines.push_back(line); };
    logger.SetLogging(true);
    const std::string before = ReadFile(TodayFile(0));
    // Clears the start lines, so only what follows the failure is compared.
    lines.clear();

    diskFull = true;
    testing::internal::CaptureStderr();
    logger.Log("lost in the file");
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(logger.LogToFile());
    EXPECT_FALSE(logger.FileOpen());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         DefaultPrefix("Logging") + "Writing log to Logfile is disabled now.",
                         DefaultPrefix() + "lost in the file"}));
    EXPECT_NE(debug.find("Writing log to Logfile is disabled now."), std::string::npos);
    EXPECT_EQ(ReadFile(TodayFile(0)), before);

    // Once output is off, further lines make no write calls and open no new file.
    const int writesWhenFull = writes;
    logger.Log("file output is off");
    EXPECT_EQ(writes, writesWhenFull);
    EXPECT_EQ(Files().size(), 1u);

    diskFull = false;
    // Switching file output back on opens the next free number, 1. It writes the "enabled" line
    // there, naming the undated log file.
    logger.SetLogToFile(true);
    EXPECT_EQ(ReadFile(TodayFile(1)), DefaultPrefix("Logging") +
                                          "Writing log to Logfile is enabled now. [" + logFolder_ +
                                          "VORT_rorIroz.log]\r\n");
}

// A write error other than ENOSPC leaves file output on and the file open. BytesWritten still
// grows by the full line size, as if the write had succeeded.
TEST_F(LoggerTest, OtherWriteFailuresAreIgnoredAndStillCounted) {
    bool failing = false;
    auto env = Env();
    env.WriteFile = [&](int fd, const char* data, std::size_t size) -> long {
        if (failing) {
            errno = EIO;
            return -1;
        }
        return static_cast<long>(::write(fd, data, size));
    };
    TLogger logger("VORT", "rorIroz", env);
    logger.SetLogging(true);
    const std::uint32_t before = logger.BytesWritten();
    failing = true;
    logger.Log("x");
    EXPECT_TRUE(logger.LogToFile());
    EXPECT_TRUE(logger.FileOpen());
    EXPECT_EQ(logger.BytesWritten(), before + (DefaultPrefix() + "x\r\n").size());
}

// Each write is capped at 7 bytes, so the logger must loop until the whole line is out. The
// second-to-last split item is the last line, because the final CR LF leaves an empty tail.
TEST_F(LoggerTest, ShortWritesAreFinishedSoTheLineIsWhole) {
    auto env = Env();
    env.WriteFile = [](int fd, const char* data, std::size_t size) -> long {
        return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 7)));
    };
    TLogger logger("VORT", "rorIroz", env);
    logger.SetLogging(true);
    logger.Log("whole");
    const auto lines = SplitLines(ReadFile(TodayFile(0)));
    EXPECT_EQ(lines[lines.size() - 2], DefaultPrefix() + "whole");
}

// The path of the log folder is taken by a regular file, so opening fails. The start lines and the
// message are then lost entirely, without even reaching processLogStr.
TEST_F(LoggerTest, UnwritableFolderLosesTheMessageAndTriesAgainNextTime) {
    std::vector<std::string> lines;
    auto logger = Make();
    logger->processLogStr = [&](const std::string& line) { lines.push_back(line); };
    // A file where the folder should be: every opening fails.
    std::filesystem::remove_all(logFolder_);
    WriteFile(appData_ + "/VORT/LOG", "not a folder");
    logger->SetLogging(true);
    logger->Log("lost");
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(logger->FileOpen());

    // Once the folder exists again, the next Log opens file 0 and delivers only that message. The
    // lost start lines are not repeated.
    std::filesystem::remove(appData_ + "/VORT/LOG");
    std::filesystem::create_directories(logFolder_);
    logger->Log("found");
    EXPECT_EQ(lines, std::vector<std::string>{DefaultPrefix() + "found"});
    EXPECT_EQ(ReadFile(TodayFile(0)), DefaultPrefix() + "found\r\n");
}

// ---------------------------------------------------------------------------
// Crash safety and threads

TEST_F(LoggerTest, LinesWrittenBeforeAKillAreWholeInTheFile) {
    // The child reports each line index only after Log returns. Once 500 reports have arrived, it
    // is killed mid-stream.
    auto logger = Make();  // makes the folder
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(progress[0]);
        QuietStderr();
        TLogger child("VORT", "rorIroz", Env());
        child.SetLogging(true);
        const std::string filler(300, 'x');
        // Each line is about 300 bytes longer than the prefix, which makes it likely that the kill
        // lands during a write.
        for (std::uint32_t i = 0;; ++i) {
            child.Log("line " + std::to_string(i) + " " + filler);
            if (::write(progress[1], &i, sizeof i) != sizeof i) ::_exit(1);
        }
    }
    ::close(progress[1]);
    std::uint32_t last = 0;
    for (int reads = 0; reads < 500; ++reads) {
        ASSERT_EQ(::read(progress[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    // No line may be cut off by the kill. After the 4 start lines, the lines must be numbered
    // consecutively from 0, with no stop line, since the process died.
    const auto lines = SplitLines(ReadFile(TodayFile(0)));
    EXPECT_EQ(lines.back(), "") << "the file ends with a whole line";
    const std::string filler(300, 'x');
    std::uint32_t expected = 0;
    for (std::size_t i = 4; i + 1 < lines.size(); ++i, ++expected) {
        ASSERT_EQ(lines[i], DefaultPrefix() + "line " + std::to_string(expected) + " " + filler);
    }
    // The file holds more lines than the last reported index. So every line whose Log had
    // returned, including index "last", reached the file.
    EXPECT_GT(expected, last) << "every reported line is in the file";
}

// Four threads write lines of different lengths, 100, 137, 174 and 211 characters, through one
// logger. Every line must stay whole and in one piece while the 64 KiB limit forces roll-overs.
TEST_F(LoggerTest, ThreadsLoggingAtOnceNeverMixInsideALine) {
    auto logger = Started();
    logger->CloseLogFile();
    logger->FMaxFileSize = 64 * 1024;  // several roll-overs on the way
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    // Captures stderr so that the debugger output of the many lines is swallowed.
    testing::internal::CaptureStderr();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const std::string text(100 + static_cast<std::size_t>(t) * 37,
                                       static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i) logger->Log(text);
            });
        }
        for (auto& thread : threads) thread.join();
    }
    testing::internal::GetCapturedStderr();
    logger->CloseLogFile();

    int total = 0;
    for (const auto& name : Files()) {
        const std::string text = ReadFile(logFolder_ + name);
        // File 0 holds the start lines, which have a different subsystem column, so it is not
        // checked against the plain prefix.
        if (name == "VORT_rorIroz[45366](0).log") continue;
        EXPECT_LE(text.size(), logger->FMaxFileSize) << name;
        const auto lines = SplitLines(text);
        EXPECT_EQ(lines.back(), "");
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string& line = lines[i];
            ASSERT_GT(line.size(), DefaultPrefix().size());
            ASSERT_EQ(line.substr(0, DefaultPrefix().size()), DefaultPrefix());
            const std::string message = line.substr(DefaultPrefix().size());
            // The first letter of a message names its thread. The whole message must be that
            // letter repeated to that thread's length.
            const int t = message[0] - 'a';
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            ASSERT_EQ(message, std::string(100 + static_cast<std::size_t>(t) * 37, message[0]));
            ++total;
        }
    }
    // Every line from every thread is counted exactly once across the files: 4 × 400 = 1600.
    EXPECT_EQ(total, kThreads * kLines);
}

}  // namespace
}  // namespace logging_test
