// The Linux stand-ins that need no X server: the lock-file guard, the XDG
// autostart entry and its quoting, balloon text cuts, the session-end signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/autostart_xdg.h"
#include "platform/desktop/instance_guard.h"
#include "platform/desktop/session_end.h"
#include "platform/desktop/tray_qt.h"

// The process's environment block; both spawn helpers pass it to their children, so children see
// whatever ScopedEnv has set at that moment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Outcome = platform::IInstanceGuard::Outcome;

// A private temporary folder for one test.
class TempFolder {
  public:
    TempFolder() {
        // The folder name joins the process id and the current test's name, so different runs and
        // different tests never share a folder. It must be built inside a running test, because
        // current_test_info() has no test to name otherwise.
        path_ = fs::temp_directory_path() /
                ("rorIroz_desktop_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left over from an earlier run under the same name is removed first, so each
        // test starts from an empty folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is saved before anything changes, so the destructor can put it back. A
        // null value unsets the variable for the scope.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // A variable that did not exist before is unset again rather than left empty. Nested
        // ScopedEnv objects unwind in reverse order, which restores the outermost value last.
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string ReadFile(const fs::path& p) {
    // Binary mode keeps the bytes exactly as written, so the expected file text is compared byte
    // for byte.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs argv, returns its exit status and standard output.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& args) {
    // The child writes into out[1] as its standard output. The parent reads everything before
    // waitpid, so a child that fills the pipe cannot block waiting for a reader.
    int out[2];
    if (::pipe(out) != 0) return {-1, {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers. The strings stay owned by args for the whole
    // call. argv[0] is used as the path with no PATH search, so it must be absolute.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    // When the spawn failed, the pipe gave end of file at once and this returns -1 with no output.
    // A child ended by a signal also reports -1.
    if (rc != 0) return {-1, {}};
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// ------------------------------------------------------------ instance guard

// A helper process that holds the lock: this test program itself, started as
// "--hold-lock <folder>" (see main); it reports on its standard output, then
// waits to be killed.
class LockHolder {
  public:
    // The helper is this same test binary, found through /proc/self/exe and run in its --hold-lock
    // mode. It uses the same pipe pattern as RunProgram.
    explicit LockHolder(const fs::path& folder) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string f = folder.string();
        std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>("--hold-lock"),
                                const_cast<char*>(f.c_str()), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c = 0;
        // This blocking one-byte read returns only after the helper has tried the lock, so the
        // test goes on knowing the helper's outcome: 'C', 'E' or 'N'.
        EXPECT_EQ(::read(out[0], &c, 1), 1);  // the helper's outcome
        outcome_ = c;
        ::close(out[0]);
    }
    ~LockHolder() { Kill(); }
    char outcome() const { return outcome_; }
    // Kill can be called twice, because pid_ is reset after the first call. SIGKILL gives the
    // helper no chance to release anything itself. After waitpid has reaped it, its open files are
    // closed, so a following Create sees the name free.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    char outcome_ = 0;
};

TEST(FlockInstanceGuard, KeepsASecondProcessOutUntilTheFirstDies) {
    TempFolder tmp;
    LockHolder first(tmp.path());
    // Within one folder the lock is per name: the second guard is refused "VORTroriroz" but gets
    // "SomethingElse". After the holder is killed the name is free again, and the lock file is the
    // name plus ".lock", for example <folder>/VORTroriroz.lock.
    ASSERT_EQ(first.outcome(), 'C') << "the first process holds the name";

    platform::FlockInstanceGuard second(tmp.path().string());
    EXPECT_EQ(second.Create("VORTroriroz"), Outcome::AlreadyExists);
    platform::FlockInstanceGuard otherName(tmp.path().string());
    EXPECT_EQ(otherName.Create("SomethingElse"), Outcome::Created);

    first.Kill();  // SIGKILL: no clean-up of its own
    platform::FlockInstanceGuard third(tmp.path().string());
    EXPECT_EQ(third.Create("VORTroriroz"), Outcome::Created);
    EXPECT_EQ(third.LockPath(), (tmp.path() / "VORTroriroz.lock").string());
}

// Processes started by the program (the browser's helpers) do not inherit the
// lock: once the program's guard is gone, the name is free although they run.
TEST(FlockInstanceGuard, ChildProcessesDoNotInheritTheLock) {
    TempFolder tmp;
    // The sleeper is started while the guard is held and is still alive when the guard's scope
    // ends. A 'C' from the next holder therefore shows that the child kept no hold on the lock.
    // The sleeper is killed and reaped afterwards.
    pid_t sleeper = -1;
    {
        platform::FlockInstanceGuard guard(tmp.path().string());
        ASSERT_EQ(guard.Create("VORTroriroz"), Outcome::Created);
        std::vector<char*> argv{const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
        ASSERT_EQ(::posix_spawn(&sleeper, "/bin/sleep", nullptr, nullptr, argv.data(), environ), 0);
    }
    LockHolder next(tmp.path());
    EXPECT_EQ(next.outcome(), 'C');
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(FlockInstanceGuard, NamesThatAreNoFileNamesGetNoHandle) {
    TempFolder tmp;
    // Empty names, dot names and names containing a slash are refused before any file is touched.
    for (const char* name : {"", ".", "..", "a/b", "../VORTroriroz"}) {
        platform::FlockInstanceGuard guard(tmp.path().string());
        EXPECT_EQ(guard.Create(name), Outcome::NoHandle) << name;
    }
    // A folder that cannot be made (a file is in the way).
    std::ofstream(tmp.path() / "file") << "x";
    // A regular file named "file" stands where a folder would have to be made, so the folder
    // cannot be created and Create reports NoHandle.
    platform::FlockInstanceGuard guard((tmp.path() / "file" / "sub").string());
    EXPECT_EQ(guard.Create("VORTroriroz"), Outcome::NoHandle);
}

TEST(FlockInstanceGuard, FolderFollowsTheXdgVariables) {
    // InstanceLockFolder uses XDG_RUNTIME_DIR when it is set and not relative. Otherwise it uses
    // XDG_STATE_HOME, and failing both it uses $HOME/.local/state. A default-constructed guard
    // takes that folder and creates it when it is missing.
    TempFolder tmp;
    const std::string runtime = (tmp.path() / "run").string();
    const std::string state = (tmp.path() / "state").string();
    {
        ScopedEnv r("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(platform::InstanceLockFolder(), runtime);
    }
    {
        ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv s("XDG_STATE_HOME", state.c_str());
        EXPECT_EQ(platform::InstanceLockFolder(), state);
        // The default folder is made on first use.
        platform::FlockInstanceGuard guard;
        EXPECT_EQ(guard.Create("VORTroriroz"), Outcome::Created);
        EXPECT_TRUE(fs::exists(fs::path(state) / "VORTroriroz.lock"));
    }
    {
        ScopedEnv r("XDG_RUNTIME_DIR", "relative/path");  // ignored, as the rules say
        ScopedEnv s("XDG_STATE_HOME", nullptr);
        ScopedEnv h("HOME", tmp.path().c_str());
        EXPECT_EQ(platform::InstanceLockFolder(), (tmp.path() / ".local/state").string());
    }
}

// ------------------------------------------------------------ autostart

struct QuoteCase {
    const char* path;
    const char* exec;  // as it stands in the file
};

// Each case pairs a path with its exact Exec text, and unquoting that text must give the path
// back. The whole path goes in double quotes. A quote, dollar, backtick or backslash gets a
// backslash, and the key file's own escaping then doubles every backslash. So one backslash in a
// path becomes four in the file. Each % is doubled for the field codes, and shell characters like
// ; & | need nothing inside the quotes.
TEST(DesktopExecQuote, QuotesAndEscapesByTheDesktopEntryRules) {
    const QuoteCase cases[] = {
        {"/usr/bin/rorIroz", R"("/usr/bin/rorIroz")"},
        {"/opt/my apps/rorIroz", R"("/opt/my apps/rorIroz")"},
        {R"(/opt/say "hi"/rorIroz)", R"("/opt/say \\"hi\\"/rorIroz")"},
        {"/opt/$HOME/rorIroz", R"("/opt/\\$HOME/rorIroz")"},
        {"/opt/`id`/rorIroz", R"("/opt/\\`id\\`/rorIroz")"},
        {R"(/opt/back\slash/rorIroz)", R"("/opt/back\\\\slash/rorIroz")"},
        {"/opt/100%/%f/rorIroz", R"("/opt/100%%/%%f/rorIroz")"},
        {"/opt/it's;here&|<>*?#()~/rorIroz", R"("/opt/it's;here&|<>*?#()~/rorIroz")"},
        {"/opt/line\nbreak\ttab/rorIroz", R"("/opt/line\nbreak\ttab/rorIroz")"},
        {"/opt/M\xC3\xBCller/rorIroz", "\"/opt/M\xC3\xBCller/rorIroz\""},
    };
    for (const auto& c : cases) {
        const auto exec = platform::DesktopExecQuote(c.path);
        ASSERT_TRUE(exec) << c.path;
        EXPECT_EQ(*exec, c.exec) << c.path;
        EXPECT_EQ(platform::DesktopExecUnquote(*exec), std::optional<std::string>(c.path))
            << c.exec;
    }
    // Not storable in a desktop entry.
    for (const std::string& bad :
         {std::string(""), std::string("/opt/\x01/x"), std::string("/opt/\x7F/x"),
          std::string("/opt/\xC3/x"), std::string("/opt/\xED\xA0\x80/x")}) {
        // These inputs give no Exec at all: the empty path and paths holding the listed control or
        // other bytes.
        EXPECT_FALSE(platform::DesktopExecQuote(bad)) << bad;
    }
}

// Any Exec that DesktopExecQuote would not have written is not our entry.
TEST(DesktopExecQuote, UnquoteAcceptsOnlyTheExactForm) {
    // Unquote rejects any text DesktopExecQuote would not have written. That covers a missing or
    // single quote, extra arguments or field codes, a leading space, a bare inner quote, an
    // unknown or single-level escape, a lone %, an unterminated string and the empty string.
    for (const char* exec :
         {"/usr/bin/rorIroz", R"('/usr/bin/rorIroz')", R"("/usr/bin/rorIroz" DEBUG)",
          R"("/usr/bin/rorIroz" %u)", R"( "/usr/bin/rorIroz")", R"("/usr/bin/ror"Iroz")",
          R"("/usr/bin/\\qrorIroz")", R"("/opt/100%/rorIroz")", R"("/opt/\$x")", R"("/opt)",
          R"("")", R"("/opt/x\")", ""}) {
        EXPECT_FALSE(platform::DesktopExecUnquote(exec)) << exec;
    }
}

// The written Exec, read as launchers read it (the key file's string escapes,
// then field codes, then shell-like word splitting inside double quotes),
// runs exactly the path and nothing else. /bin/sh does the word splitting
// here, so a mistake would show as a changed argument or a command that ran.
TEST(XdgAutostart, ExecRunsExactlyThePath) {
    TempFolder tmp;
    // If the quoting let the shell expand a backtick or $(...) in these paths, the command would
    // create this marker file.
    const std::string marker = (tmp.path() / "ran").string();
    const std::string paths[] = {
        "/opt/a b/c\"d'e/$HOME/`touch " + marker + "`/$(touch " + marker + ")/x",
        "/opt/back\\slash\\\"/%%u/%f;touch " + marker + "/x",
        "/opt/tab\there/new\nline/x",
    };
    for (const std::string& path : paths) {
        const auto exec = platform::DesktopExecQuote(path);
        ASSERT_TRUE(exec) << path;
        // The key file's string escapes.
        std::string value;
        for (std::size_t i = 0; i < exec->size(); ++i) {
            if ((*exec)[i] == '\\' && i + 1 < exec->size()) {
                const char n = (*exec)[++i];
                value += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
            } else {
                value += (*exec)[i];
            }
        }
        // The field code %% is a literal %.
        std::string expanded;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Only a doubled %% collapses to one %; a single % is copied unchanged.
            if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
            expanded += value[i];
        }
        // printf reuses its '%s\0' format for every argument. If the Exec split into two words,
        // the output would hold two NUL-ended strings and the comparison would fail.
        const auto [status, out] = RunProgram({"/bin/sh", "-c", "printf '%s\\0' " + expanded});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, path + std::string(1, '\0')) << *exec;
    }
    EXPECT_FALSE(fs::exists(marker)) << "a path ran a command";
}

TEST(XdgAutostart, RoundTripsAPathWithSpacesQuotesAndDollar) {
    TempFolder tmp;
    const std::string path = "/home/user/My \"Tools\" $1/ror\\Iroz";
    platform::XdgAutostart autostart((tmp.path() / "autostart").string());
    ASSERT_TRUE(autostart.OpenKey());
    // Before anything is written, the entry reads as nullopt, which means absent. Foreign entries
    // read differently, as the next test shows.
    EXPECT_EQ(autostart.ReadValue("rorIroz"), std::nullopt);
    autostart.WriteValue("rorIroz", path);
    EXPECT_EQ(autostart.ReadValue("rorIroz"), path);
    autostart.CloseKey();

    const std::string file = ReadFile(tmp.path() / "autostart" / "rorIroz.desktop");
    // The key name becomes the file name rorIroz.desktop. The Exec line shows both escaping
    // levels: \" in the path text becomes \\\" in the file.
    EXPECT_EQ(file,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=rorIroz\n"
              "Exec=\"/home/user/My \\\\\"Tools\\\\\" \\\\$1/ror\\\\\\\\Iroz\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    // Written through a temporary file: nothing else is left in the folder.
    std::vector<std::string> names;
    // The folder is listed after CloseKey. Only the final entry may be present.
    for (const auto& e : fs::directory_iterator(tmp.path() / "autostart")) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"rorIroz.desktop"});

    // A new program path overwrites the entry.
    ASSERT_TRUE(autostart.OpenKey());
    autostart.WriteValue("rorIroz", "/usr/bin/rorIroz");
    EXPECT_EQ(autostart.ReadValue("rorIroz"), "/usr/bin/rorIroz");
}

// Entries that are not exactly ours read as a value that matches no path.
TEST(XdgAutostart, ForeignEntriesDoNotCountAsRegistered) {
    TempFolder tmp;
    platform::XdgAutostart autostart(tmp.path().string());
    ASSERT_TRUE(autostart.OpenKey());
    const struct {
        const char* content;
        // A file that exists but is not exactly ours reads as an empty string rather than nullopt,
        // so it matches no real path.
        std::optional<std::string> value;
    } cases[] = {
        {"[Desktop Entry]\nExec=/usr/bin/rorIroz\n", std::string()},
        {"[Desktop Entry]\nExec=\"/usr/bin/rorIroz\" DEBUG\n", std::string()},
        {"[Other Group]\nExec=\"/usr/bin/rorIroz\"\n", std::string()},
        {"[Desktop Entry]\nName=rorIroz\n", std::string()},
        {"", std::string()},
        {"[Desktop Entry]\n# Exec=\"/old\"\nExec[de]=\"/x\"\nExec = \"/usr/bin/rorIroz\"\n",
         std::string("/usr/bin/rorIroz")},
    };
    for (const auto& c : cases) {
        std::ofstream(tmp.path() / "rorIroz.desktop", std::ios::trunc) << c.content;
        EXPECT_EQ(autostart.ReadValue("rorIroz"), c.value) << c.content;
    }
    // Too large to be ours: not read at all.
    std::ofstream(tmp.path() / "rorIroz.desktop", std::ios::trunc)
        << "[Desktop Entry]\nExec=\"/usr/bin/rorIroz\"\n"
        << std::string(100000, '#');
    // A valid Exec followed by 100000 padding bytes still reads as empty, so size alone decides
    // before any parsing.
    EXPECT_EQ(autostart.ReadValue("rorIroz"), std::string());
}

TEST(XdgAutostart, FolderAndFailures) {
    TempFolder tmp;
    {
        ScopedEnv c("XDG_CONFIG_HOME", (tmp.path() / "cfg").c_str());
        // The folder is $XDG_CONFIG_HOME/autostart, falling back to $HOME/.config/autostart when
        // the variable is unset.
        EXPECT_EQ(platform::AutostartFolder(), (tmp.path() / "cfg" / "autostart").string());
        platform::XdgAutostart autostart;
        ASSERT_TRUE(autostart.OpenKey()) << "made when missing";
        EXPECT_TRUE(fs::is_directory(tmp.path() / "cfg" / "autostart"));
    }
    {
        ScopedEnv c("XDG_CONFIG_HOME", nullptr);
        ScopedEnv h("HOME", tmp.path().c_str());
        EXPECT_EQ(platform::AutostartFolder(), (tmp.path() / ".config" / "autostart").string());
    }
    std::ofstream(tmp.path() / "file") << "x";
    platform::XdgAutostart blocked((tmp.path() / "file" / "autostart").string());
    // When OpenKey fails because the folder cannot be made, a later WriteValue throws instead of
    // doing nothing silently.
    EXPECT_FALSE(blocked.OpenKey());
    EXPECT_THROW(blocked.WriteValue("rorIroz", "/usr/bin/rorIroz"), std::runtime_error);

    platform::XdgAutostart autostart(tmp.path().string());
    ASSERT_TRUE(autostart.OpenKey());
    // A path DesktopExecQuote rejects and a key name with a slash both throw, and neither leaves
    // an entry file behind.
    EXPECT_THROW(autostart.WriteValue("rorIroz", "/opt/\x01/x"), std::runtime_error);
    EXPECT_THROW(autostart.WriteValue("../evil", "/usr/bin/rorIroz"), std::runtime_error);
    EXPECT_FALSE(fs::exists(tmp.path() / "rorIroz.desktop"));
}

// ------------------------------------------------------------ balloons

TEST(CutUtf16, CutsAtACharacterBoundary) {
    // CutUtf16 counts UTF-16 units and never ends on the first half of a surrogate pair. For
    // example, 62 'a' plus a phone is 64 units and a 63-unit cut keeps 62. With 61 'a' plus two
    // phones (65 units), the first phone ends exactly at 63 and is kept.
    const QString a63 = QString(63, QLatin1Char('a'));
    EXPECT_EQ(platform::CutUtf16(a63, 63), a63);
    EXPECT_EQ(platform::CutUtf16(a63 + QLatin1Char('b'), 63), a63);
    // U+1F4DE (a telephone receiver) is two UTF-16 units; the cut would split it.
    const QString phone = QString::fromUtf8("\xF0\x9F\x93\x9E");
    ASSERT_EQ(phone.size(), 2);
    const QString a62 = QString(62, QLatin1Char('a'));
    EXPECT_EQ(platform::CutUtf16(a62 + phone, 63), a62);
    EXPECT_EQ(platform::CutUtf16(QString(61, QLatin1Char('a')) + phone + phone, 63),
              QString(61, QLatin1Char('a')) + phone);
    // A character that is a single unit is cut at exactly the limit: 300 units become 255. A limit
    // of 0 gives an empty string.
    EXPECT_EQ(platform::CutUtf16(QString(300, QChar(0xE4)), 255), QString(255, QChar(0xE4)));
    EXPECT_EQ(platform::CutUtf16(QStringLiteral("x"), 0), QString());
}

// ------------------------------------------------------------ session end

// Waits (events processed) until done() or 5 seconds passed.
bool WaitFor(const std::function<bool()>& done) {
    // Events are processed for at most 50 ms per round, so done() is checked often. The last call
    // reports the state when the deadline passed.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

TEST(SignalSessionEnd, TerminatingSignalsReachTheGuiThread) {
    // A fresh SignalSessionEnd for each signal is destroyed at the end of the iteration, so only
    // one exists at a time. Without its handler installed, each of these signals would end the
    // test process.
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        platform::SignalSessionEnd sessionEnd;
        int calls = 0;
        bool onGuiThread = false;
        sessionEnd.onEndSession = [&] {
            ++calls;
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        // The handler runs before raise returns. A zero count here shows the callback is deferred,
        // and it arrives only once the event loop runs, exactly once and on the thread that owns
        // the application.
        ASSERT_EQ(::raise(sig), 0);
        EXPECT_EQ(calls, 0) << "never inside the signal handler";
        EXPECT_TRUE(WaitFor([&] { return calls > 0; })) << sig;
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onGuiThread);
    }
}

// OtherHandler does nothing; its address only lets the test recognise which handler is installed.
void OtherHandler(int) {}

TEST(SignalSessionEnd, RestoresThePreviousHandlersAndIsUnique) {
    struct sigaction mine {};
    mine.sa_handler = &OtherHandler;
    sigemptyset(&mine.sa_mask);
    struct sigaction old {};
    // The original SIGHUP action is saved, so the final sigaction can restore it for the tests
    // that follow.
    ASSERT_EQ(::sigaction(SIGHUP, &mine, &old), 0);
    {
        platform::SignalSessionEnd sessionEnd;
        // A second instance while one is alive throws logic_error. Meanwhile the first has
        // replaced OtherHandler, and its destruction must bring OtherHandler back.
        EXPECT_THROW(platform::SignalSessionEnd second, std::logic_error);
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_NE(now.sa_handler, &OtherHandler);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, &OtherHandler);
    ::sigaction(SIGHUP, &old, nullptr);
}

}  // namespace

// "--hold-lock <folder>": takes the guard, reports C (created), E (exists) or
// N (no handle) on standard output and waits to be killed.
int main(int argc, char** argv) {
    // Helper mode is checked before QCoreApplication and gtest start, so the helper runs no tests.
    // The guard stays in scope during the pause loop, so the lock is held until the process is
    // killed.
    if (argc >= 3 && std::string(argv[1]) == "--hold-lock") {
        platform::FlockInstanceGuard guard(argv[2]);
        const Outcome outcome = guard.Create("VORTroriroz");
        const char c = outcome == Outcome::Created         ? 'C'
                       : outcome == Outcome::AlreadyExists ? 'E'
                                                           : 'N';
        // Exit code 3 means the outcome byte could not be written. The waiting LockHolder read
        // then fails instead of receiving a letter.
        if (::write(STDOUT_FILENO, &c, 1) != 1) return 3;
        // pause returns after any handled signal, so it loops. SIGKILL ends the process anyway.
        for (;;) ::pause();
    }
    // The application object must exist before the session-end tests call processEvents and
    // instance()->thread(). InitGoogleTest then strips its own flags from argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
