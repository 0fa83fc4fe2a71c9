/*
 * Holds facts about the running process for portable code: the executable path read from the
 * /proc/self/exe link, a copy of the command line, line-wise writes to standard error, a mapping
 * of errno values to I/O result codes, and the effective user's login name. SetCommandLine stores
 * the arguments once main has them, and ParamStr and ParamCount read them under the same mutex.
 * Until SetCommandLine runs, ParamCount gives 0 and ParamStr gives empty text for every index but
 * 0.
 */
#include "platform/process.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace platform {
namespace {

struct CommandLine {
    std::mutex mutex;
    std::vector<std::string> args;
};

// A function-local static is built on first use, so even code that runs during static
// initialization finds the list ready.
CommandLine& TheCommandLine() {
    static CommandLine commandLine;
    return commandLine;
}

}  // namespace

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator and returns the length; a failure or an empty result gives the
    // empty text.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ProgramFolder() {
    std::string path = ExecutablePath();
    // For "/usr/bin/app" this gives "/usr/bin/"; an empty or slash-less path gives "./".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // A null argv entry becomes an empty string, so indices stay aligned with argv.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLine(std::move(args));
}

void SetCommandLine(std::vector<std::string> args) {
    auto& cl = TheCommandLine();
    std::lock_guard lock(cl.mutex);
    cl.args = std::move(args);
}

std::string ParamStr(int index) {
    // Index 0 comes from the executable link, not from the stored args[0].
    if (index == 0) return ExecutablePath();
    auto& cl = TheCommandLine();
    std::lock_guard lock(cl.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= cl.args.size()) return {};
    return cl.args[static_cast<std::size_t>(index)];
}

int ParamCount() {
    auto& cl = TheCommandLine();
    std::lock_guard lock(cl.mutex);
    // args[0] is the program, so three stored entries give a count of 2.
    return cl.args.empty() ? 0 : static_cast<int>(cl.args.size()) - 1;
}

void OutputDebugString(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    // One write per line, so that lines of several threads do not interleave.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        // An interrupted write is retried; any other failure, or a write of zero bytes, drops the
        // rest of the line.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

int IoCodeFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
            return 5;
        case ENOSPC:
            return 101;
        default:
            return err;
    }
}

std::string LogonName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return (pw && pw->pw_name) ? std::string(pw->pw_name) : std::string();
}

}  // namespace platform
