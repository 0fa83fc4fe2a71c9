// Lines per second through TLogger::Log with the default switches into its
// day file, against two baselines measured in the same run:
//   Spdlog    - spdlog's basic file sink, flushed after every line, so that
//               each line reaches the operating system before the call
//               returns (the logger's own promise), with a pattern that gives
//               a line of the same length;
//   SpdlogTwoSinks - the same with a second sink on standard error, so that
//               spdlog does the logger's two writes per line (debugger output
//               and file); shown for comparison beside the two ratios;
//   BareWrite - one write(2) of a ready line of the same length, the floor
//               for any logger that keeps that promise.
// The logger also writes every line to the debugger output (standard error);
// the run sends standard error to /dev/null, so that cost is the system call
// alone, not a terminal drawing text. After the runs a summary prints the
// logger's lines per second and its time per line as a ratio to each baseline
// (below 1.0 means faster). CPU time, system time included, because the
// machines this runs on are often shared.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "logging/Logger.h"

namespace {

// A line of the size the dialer writes: a dial step with a number and an address.
const std::string kMessage =
    "Navigate: https://dial-service.example.invalid/vort_dial_html?zielnummer=%2B49%2089%201234567";

std::string& Folder() {
    static std::string folder;
    return folder;
}

void BM_Logger(benchmark::State& state) {
    auto logger = std::make_unique<logging::TLogger>("BENCH", "logger");
    logger->SetLogging(true);
    for (auto _ : state) logger->Log(kMessage);
    state.SetItemsProcessed(state.iterations());
    logger.reset();
    for (const auto& entry : std::filesystem::directory_iterator(Folder() + "/VORT/LOG")) {
        std::filesystem::remove(entry.path());
    }
}

void BM_Spdlog(benchmark::State& state) {
    const std::string path = Folder() + "/spdlog.log";
    auto logger = spdlog::basic_logger_mt("bench", path, true);
    // The same columns and widths as the logger's default line.
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e   %-15t   %-64n    %v",
                        spdlog::pattern_time_type::local);
    logger->flush_on(spdlog::level::trace);
    for (auto _ : state) logger->info(kMessage);
    state.SetItemsProcessed(state.iterations());
    spdlog::drop("bench");
    logger.reset();
    std::filesystem::remove(path);
}

void BM_SpdlogTwoSinks(benchmark::State& state) {
    const std::string path = Folder() + "/spdlog2.log";
    auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    auto debug = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("bench2", spdlog::sinks_init_list{debug, file});
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e   %-15t   %-64n    %v",
                        spdlog::pattern_time_type::local);
    logger->flush_on(spdlog::level::trace);
    for (auto _ : state) logger->info(kMessage);
    state.SetItemsProcessed(state.iterations());
    logger.reset();
    std::filesystem::remove(path);
}

// Length of the logger's line: time stamp, counter (about 15 digits), the
// empty subsystem column, the message and CR LF.
std::size_t LoggerLineLength() {
    return 23 + 3 + 15 + 3 + 64 + 4 + kMessage.size() + 2;
}

void BM_BareWrite(benchmark::State& state) {
    const std::string path = Folder() + "/bare.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot open the file");
        return;
    }
    std::string line(LoggerLineLength() - kMessage.size() - 2, ' ');
    line += kMessage + "\r\n";
    for (auto _ : state) {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    std::filesystem::remove(path);
}

BENCHMARK(BM_Logger);
BENCHMARK(BM_Spdlog);
BENCHMARK(BM_SpdlogTwoSinks);
BENCHMARK(BM_BareWrite);

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions the median stands for the benchmark; without,
            // the single run does.
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedCPUTime();
                medians_.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                times_[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const {
        const auto mine = times_.find("BM_Logger");
        const auto spd = times_.find("BM_Spdlog");
        const auto bare = times_.find("BM_BareWrite");
        const auto two = times_.find("BM_SpdlogTwoSinks");
        if (mine == times_.end() || spd == times_.end() || bare == times_.end()) return;
        std::printf(
            "\nLines per second (CPU time): TLogger %.0f, spdlog flushed %.0f, bare write %.0f\n",
            1e9 / mine->second, 1e9 / spd->second, 1e9 / bare->second);
        std::printf("TLogger time per line vs spdlog flushed: %.2fx\n", mine->second / spd->second);
        std::printf("TLogger time per line vs bare write:     %.2fx\n",
                    mine->second / bare->second);
        if (two != times_.end()) {
            std::printf(
                "(for comparison) vs spdlog flushed with a standard-error sink too: %.2fx\n",
                mine->second / two->second);
        }
    }

  private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    char pattern[] = "/tmp/rorIroz-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    Folder() = pattern;
    ::setenv("APPDATA", pattern, 1);

    // The debugger output goes to /dev/null for the run.
    const int savedStderr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    reporter.PrintSummary();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
