#include "platform/log_platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// Moves a descriptor that landed on 0, 1 or 2 (a process started with its
// standard streams closed) above them, so that writes meant for the standard
// output or the debugger output never end up in the log file.
int AboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

int WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

UniqueFd OpenLogFileExclusive(const std::string& Path, int& Error) {
    Error = 0;
    // No O_TRUNC: the name may belong to a file another process holds, and
    // that file must stay whole.
    int raw = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (raw < 0) {
        Error = errno;
        return {};
    }
    raw = AboveStandardStreams(raw);
    if (raw < 0) {
        Error = errno;
        return {};
    }
    UniqueFd fd(raw);
    int rc;
    do {
        rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        Error = errno;
        return {};
    }
    // With the lock ours, a file that holds data was written by another
    // process that has let go of it meanwhile (it took the name between our
    // test for a free name and our open): it counts as held too, and is
    // never emptied.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        Error = errno;
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        Error = EINVAL;
        return {};
    }
    if (st.st_size != 0) {
        Error = EWOULDBLOCK;
        return {};
    }
    // Writes block as usual from here on.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool FolderExists(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::lstat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateFolderPath(const std::string& Path, unsigned Mode) {
    if (Path.empty()) return false;
    // Walk down the path and make each missing folder; existing ones keep
    // their modes.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = Path.find('/', pos + 1);
        const std::string part = Path.substr(0, pos);
        if (part.empty() || part == "/") continue;
        // A failure here shows in the final test; an existing folder is fine.
        ::mkdir(part.c_str(), static_cast<mode_t>(Mode));
    }
    return FolderExists(Path);
}

std::string UserDataFolder() {
    std::string folder;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        folder = state;
    } else {
        std::string home;
        const char* h = std::getenv("HOME");
        if (h && h[0] != '\0') {
            home = h;
        } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        }
        if (home.empty()) return {};
        if (home.back() == '/') home.pop_back();
        folder = home + "/.local/state";
    }
    if (!CreateFolderPath(folder, 0700)) return {};
    return folder;
}

bool FolderOwnedByCurrentUser(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

std::string AllUsersDataFolder() {
    return "/var/lib";
}

int WriteConsole(std::string_view Data, const std::string& Device) {
    int err = WriteAll(STDOUT_FILENO, Data.data(), Data.size());
    if (err != EBADF) return err;
    // The standard output is not open for writing: bind it to the console
    // device, where it stays for the rest of the process.
    const int fd = ::open(Device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    if (fd == STDOUT_FILENO) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        const int rc = ::dup2(fd, STDOUT_FILENO);
        err = errno;
        ::close(fd);
        if (rc < 0) return err;
    }
    return WriteAll(STDOUT_FILENO, Data.data(), Data.size());
}

void WriteDebugLine(std::string_view Text) {
    char lineFeed = '\n';
    iovec parts[2] = {{const_cast<char*>(Text.data()), Text.size()}, {&lineFeed, 1}};
    ssize_t n;
    do {
        n = ::writev(STDERR_FILENO, parts, 2);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || static_cast<std::size_t>(n) == Text.size() + 1) return;
    // A short write (a full pipe): finish the line.
    const std::size_t done = static_cast<std::size_t>(n);
    if (done < Text.size()) WriteAll(STDERR_FILENO, Text.data() + done, Text.size() - done);
    WriteAll(STDERR_FILENO, &lineFeed, 1);
}

namespace {

// syslog keeps one ident per process; each report sets its own under this
// lock, and a source that goes away clears it (closelog), so the library
// never holds a pointer into a freed name.
std::mutex& SyslogMutex() {
    static std::mutex mutex;
    return mutex;
}

class SyslogEventSource final : public EventSource {
  public:
    explicit SyslogEventSource(std::string name) : ident_(std::move(name)) {}
    ~SyslogEventSource() override {
        std::lock_guard lock(SyslogMutex());
        ::closelog();
    }
    void Report(std::string_view Text) override {
        const int length = Text.size() > static_cast<std::size_t>(INT_MAX)
                               ? INT_MAX
                               : static_cast<int>(Text.size());
        std::lock_guard lock(SyslogMutex());
        ::openlog(ident_.c_str(), LOG_PID, LOG_USER);
        ::syslog(LOG_INFO, "%.*s", length, Text.data());
    }

  private:
    std::string ident_;
};

}  // namespace

std::unique_ptr<EventSource> RegisterEventSource(const std::string& Name) {
    return std::make_unique<SyslogEventSource>(Name);
}

std::int64_t PerformanceCounter() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t CurrentProcessId() {
    return static_cast<std::int64_t>(::getpid());
}

std::int64_t CurrentThreadId() {
    return static_cast<std::int64_t>(::gettid());
}

}  // namespace platform
