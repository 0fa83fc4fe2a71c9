#pragma once
// Crash reporting for the whole process: an uncaught exception
// (std::terminate) or a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL) writes a backtrace to the debugger output (standard error), and the
// process then ends the way it would have without the handler.

namespace platform {

// Installs the terminate handler and the fatal-signal handlers. Safe to call
// more than once and from several threads: only the first call installs.
void InstallCrashHandlers();

}  // namespace platform
