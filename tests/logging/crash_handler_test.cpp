// The start-up crash reporting: a backtrace on the debugger output, then the
// death the process would have died anyway.
#include <gtest/gtest.h>

#include <csignal>
#include <exception>

#include "logging/Logger.h"

namespace {

using CrashReportDeathTest = ::testing::Test;

TEST_F(CrashReportDeathTest, FatalSignalWritesABacktraceAndDiesOfTheSignal) {
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        EXPECT_EXIT(
            {
                logging::StartExceptionTracking();
                std::raise(sig);
            },
            ::testing::KilledBySignal(sig), "Fatal signal SIG[A-Z]+, backtrace:\n.+")
            << sig;
    }
}

TEST_F(CrashReportDeathTest, UncaughtExceptionWritesABacktraceAndAborts) {
    EXPECT_EXIT(
        {
            logging::StartExceptionTracking();
            logging::StartExceptionTracking();  // a second call changes nothing
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT),
        "Terminate called \\(uncaught exception\\), backtrace:\n");
}

TEST_F(CrashReportDeathTest, AbortIsReportedOnce) {
    EXPECT_EXIT(
        {
            logging::StartExceptionTracking();
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "Fatal signal SIGABRT, backtrace:\n");
}

}  // namespace
