// Runs the dial-service simulator until SIGTERM, SIGINT or SIGHUP.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "DialSimulator.h"

namespace {

void Usage() {
    std::cerr << "usage: rorIroz-dial-simulator [--port N] [--host ADDR] [--record FILE]\n"
                 "                              [--auto-login] [--auto-login-delay MS] [--quiet]\n";
}

// strtol in base 10 must use up the whole text and land within [low, high], or nothing is stored
// and false is returned. For example, "80x" stops at 'x' and fails, and "65536" is above 65535 and
// fails. A leading sign or leading spaces are accepted by strtol.
bool ParseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    dialsim::Options options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            // The comma expression prints the usage and then returns 2. A value flag given last
            // has no value, so it falls through to the final branch and is rejected as unknown.
            if (!ParseInt(argv[++i], 0, 65535, options.port)) return Usage(), 2;
        } else if (arg == "--host" && hasValue) {
            options.host = argv[++i];
        } else if (arg == "--record" && hasValue) {
            options.recordFile = argv[++i];
        } else if (arg == "--auto-login") {
            options.autoLogin = true;
        } else if (arg == "--auto-login-delay" && hasValue) {
            if (!ParseInt(argv[++i], 0, 60000, options.autoLoginDelayMs)) return Usage(), 2;
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            Usage();
            return 2;
        }
    }

    // The signals end the program through sigwait on this thread; every
    // other thread (the server's workers included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    dialsim::DialSimulator simulator(options);
    if (!quiet) {
        // The callback is installed before Bind and Serve and only when not quiet. The number is
        // escaped so a line break in it cannot split the output line; the answer is printed as
        // given.
        simulator.onDial = [](const std::string& number, const std::string& answer) {
            std::printf("dial: %s -> %s\n", dialsim::EscapeForLine(number).c_str(), answer.c_str());
            std::fflush(stdout);
        };
    }
    if (!simulator.Bind()) {
        std::cerr << "rorIroz-dial-simulator: cannot listen on " << options.host << ":"
                  << options.port << " or open the record file\n";
        return 1;
    }
    std::printf("listening on http://%s:%d\n", options.host.c_str(), simulator.Port());
    // Standard output to a pipe is fully buffered, so the flush lets a reading process see the
    // line at once.
    std::fflush(stdout);

    std::thread server([&simulator] { simulator.Serve(); });
    int signal = 0;
    // The signal number is not used; any of the three leads to the same shutdown.
    sigwait(&stopSignals, &signal);
    // Stop comes before join, because join waits for Serve to return.
    simulator.Stop();
    server.join();
    if (!quiet) {
        std::printf("stopped\n");
        std::fflush(stdout);
    }
    return 0;
}
