#include "platform/crash_handler.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <exception>
#include <mutex>

namespace platform {
namespace {

constexpr int kMaxFrames = 64;
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Module state of the crash reporting, kept in this one place: the handler
// that was active before ours, and the stack the signal handler runs on (so
// that a stack overflow can still be reported).
struct CrashState {
    std::once_flag installed;
    std::terminate_handler previousTerminate = nullptr;
    alignas(16) std::array<char, 64 * 1024> signalStack{};
};

CrashState& State() {
    static CrashState state;
    return state;
}

// Only async-signal-safe calls from here on: write, backtrace (loaded in
// advance), backtrace_symbols_fd.
void WriteText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void WriteBacktrace() {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        default:
            return "signal";
    }
}

void OnFatalSignal(int sig) {
    WriteText("Fatal signal ");
    WriteText(SignalName(sig));
    WriteText(", backtrace:\n");
    WriteBacktrace();
    // Die of the same signal with its default action: the exit status and a
    // core dump stay what they would have been.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void OnTerminate() {
    WriteText("Terminate called (uncaught exception), backtrace:\n");
    WriteBacktrace();
    // The abort that follows must not print a second backtrace.
    ::signal(SIGABRT, SIG_DFL);
    if (std::terminate_handler previous = State().previousTerminate) previous();
    ::abort();
}

void Install() {
    CrashState& state = State();
    // backtrace loads its unwinder on first use, which allocates: do it now,
    // not inside a signal handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    stack_t stack{};
    stack.ss_sp = state.signalStack.data();
    stack.ss_size = state.signalStack.size();
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);

    state.previousTerminate = std::set_terminate(OnTerminate);
}

}  // namespace

void InstallCrashHandlers() {
    std::call_once(State().installed, Install);
}

}  // namespace platform
