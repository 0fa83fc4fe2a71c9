#pragma once
// Operating-system facilities of the logging library: folders, the exclusive
// log-file open, the console, the event log (syslog), counters and ids.
// Qt-free; every function reports failures through its result, never throws.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// An owned file descriptor, closed on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens Path for writing as a new log file that no other process writes:
// created when missing (mode 0600, owner only), a symbolic link is refused,
// and an exclusive flock is taken. A file that another process holds, or that
// already holds data (another process's finished file), is refused and never
// emptied. On failure the result is invalid and Error holds the errno value;
// EWOULDBLOCK means the name belongs to another process.
UniqueFd OpenLogFileExclusive(const std::string& Path, int& Error);

// Creates Path and every missing folder above it with the given mode. True
// when Path is a folder afterwards.
bool CreateFolderPath(const std::string& Path, unsigned Mode = 0700);

// True when Path names something that is not a folder (a symbolic link
// counts as present, also a dangling one).
bool FileExists(const std::string& Path);
bool FolderExists(const std::string& Path);

// The per-user application-data folder: $XDG_STATE_HOME when it is an
// absolute path, else ~/.local/state; created (0700) when missing. Empty when
// no home folder is known.
std::string UserDataFolder();

// True when Path is a folder that belongs to the user the process runs as.
bool FolderOwnedByCurrentUser(const std::string& Path);

// The all-users application-data folder.
std::string AllUsersDataFolder();

// Writes Data to the process's standard output. When the standard output is
// not open for writing, Device (normally the controlling terminal) is opened
// and bound to it, and Data is written there; later calls then go there
// directly. Returns 0, or the errno value of the failure.
int WriteConsole(std::string_view Data, const std::string& Device = "/dev/tty");

// Writes Text followed by a line feed to the debugger output (standard error)
// in one call.
void WriteDebugLine(std::string_view Text);

// A registered source of the system event log.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Reports one informational event holding Text.
    virtual void Report(std::string_view Text) = 0;
};

// An event source that reports through syslog(3) under the ident Name.
std::unique_ptr<EventSource> RegisterEventSource(const std::string& Name);

// The high-resolution performance counter: CLOCK_MONOTONIC in nanoseconds.
std::int64_t PerformanceCounter();

std::int64_t CurrentProcessId();
std::int64_t CurrentThreadId();

}  // namespace platform
