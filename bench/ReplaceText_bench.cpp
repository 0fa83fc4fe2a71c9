// ReplaceText against two baselines measured in the same run:
//   StdLoop - a straightforward std::string find-and-append loop (for the
//             case-insensitive cases std::search with a toupper predicate),
//   Copy    - a plain copy of the text's bytes, the floor for any routine
//             that returns a new text.
// After the runs a summary prints, per case, ReplaceText's CPU time as a ratio
// to each baseline (below 1.0 against StdLoop means faster than it): the median
// over --benchmark_repetitions when given. CPU time, because the machines this
// runs on are often shared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "util/TextReplace.h"

namespace {

// 1 MiB of text per case, so the Copy baseline moves one MiB per call.
constexpr std::size_t kTextSize = 1 << 20;

// One benchmark case: the text, the search and replacement strings, and the flags passed to
// ReplaceText and used to choose the baseline.
struct Case {
    std::string name;
    std::string text;
    std::string from;
    std::string to;
    util::ReplaceFlags flags;
};

std::string RandomLetters(std::size_t n, bool mixedCase, unsigned seed) {
    std::mt19937 gen(seed);
    // Draws 0..26: 0..25 give a letter, and 26 leaves the preset blank, about one byte in 27.
    std::uniform_int_distribution<int> pick(0, 26);
    std::uniform_int_distribution<int> upper(0, 1);
    std::string s(n, ' ');
    for (char& c : s) {
        const int k = pick(gen);
        if (k == 26) continue;  // a blank now and then
        // With mixedCase each letter is upper or lower case by its own coin flip, so the
        // case-insensitive cases meet both forms.
        c = static_cast<char>((mixedCase && upper(gen) != 0 ? 'A' : 'a') + k);
    }
    return s;
}

// Puts `what` into `text` at `count` evenly spread places.
void Plant(std::string& text, const std::string& what, std::size_t count) {
    // Spreads the places evenly. For 1 MiB and 8 places, step is 131072, and the token lands at
    // 65536, 196608 and so on, overwriting bytes without changing the text's size.
    const std::size_t step = text.size() / count;
    for (std::size_t i = 0; i < count; ++i) text.replace(i * step + step / 2, what.size(), what);
}

// Every 16 bytes: 12 bytes of letters and the 4-byte token.
std::string EverySixteen(const std::string& token, unsigned seed) {
    std::string text = RandomLetters(kTextSize, false, seed);
    // Tokens land at 12, 28, 44 and so on. The last starts at 1048572 and ends exactly at 1 MiB,
    // giving 65536 matches.
    for (std::size_t at = 12; at + token.size() <= text.size(); at += 16) {
        text.replace(at, token.size(), token);
    }
    return text;
}

std::vector<Case> MakeCases() {
    std::vector<Case> cases;
    {
        std::string text = RandomLetters(kTextSize, false, 1);
        Plant(text, "destination", 8);
        // Eight rare matches, with the replacement one byte shorter than the match.
        cases.push_back({"FewMatches", text, "destination", "0123456789", util::ReplaceAll});
    }
    // 65536 matches, each growing the text by one byte, so the output is 64 KiB longer than the
    // input.
    cases.push_back({"MatchEvery16", EverySixteen("{ph}", 2), "{ph}", "value", util::ReplaceAll});
    {
        std::string text = RandomLetters(kTextSize, true, 3);
        Plant(text, "DeStInAtIoN", 8);
        cases.push_back({"FewMatchesIgnoreCase", text, "destination", "0123456789",
                         util::ReplaceAll | util::IgnoreCase});
    }
    // The text holds "{PH}" while the search is "{ph}", so only a case-insensitive match finds
    // them.
    cases.push_back({"MatchEvery16IgnoreCase", EverySixteen("{PH}", 4), "{ph}", "value",
                     util::ReplaceAll | util::IgnoreCase});
    {
        std::string text = RandomLetters(kTextSize, false, 5);
        // A slash every 16 bytes, at 7, 23, 39 and so on: 65536 single-byte replacements.
        for (std::size_t at = 7; at < text.size(); at += 16) text[at] = '/';
        cases.push_back({"SingleByte", text, "/", "\\", util::ReplaceAll});
    }
    // The mixed-case letters contain both "q" and "Q", and both must be replaced.
    cases.push_back({"SingleByteIgnoreCase", RandomLetters(kTextSize, true, 6), "q", "#",
                     util::ReplaceAll | util::IgnoreCase});
    return cases;
}

std::string StdLoop(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t done = 0;
    // Each search starts after the previous match, so a match that overlaps the one just replaced
    // is not found again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done);
        out += to;
        done = at + from.size();
    }
    out.append(text, done);
    return out;
}

std::string StdLoopIgnoreCase(const std::string& text, const std::string& from,
                              const std::string& to) {
    // The bytes are cast to unsigned char first, because std::toupper takes only values that fit
    // unsigned char, or EOF.
    const auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    std::string out;
    auto done = text.begin();
    for (;;) {
        const auto at = std::search(done, text.end(), from.begin(), from.end(), same);
        if (at == text.end()) break;
        out.append(done, at);
        out += to;
        // Resumes after the whole match, as StdLoop does, so both baselines count the same
        // non-overlapping matches.
        done = at + static_cast<std::ptrdiff_t>(from.size());
    }
    out.append(done, text.end());
    return out;
}

std::string Baseline(const Case& c) {
    // Chooses the baseline by the same IgnoreCase flag that ReplaceText receives.
    return (c.flags & util::IgnoreCase) != 0 ? StdLoopIgnoreCase(c.text, c.from, c.to)
                                             : StdLoop(c.text, c.from, c.to);
}

void SetBytes(benchmark::State& state, const Case& c) {
    // The throughput counts input bytes only, so cases whose output grows are still measured
    // against the same 1 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.text.size()));
}

// Collects the time of every run so that the ratios can be printed at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            // Without repetitions each benchmark reports one iteration run. With repetitions every
            // run is kept, and the library's median aggregate is stored separately.
            if (run.run_type == Run::RT_Iteration) {
                samples_[name].push_back(run.GetAdjustedCPUTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median over repetitions when there were several, else the one run.
    double Time(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto s = samples_.find(name);
        if (s == samples_.end() || s->second.empty()) return 0.0;
        std::vector<double> v = s->second;
        // Fallback when no median aggregate was reported. For an even count it takes the upper
        // middle value, for example v[2] of four samples.
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }

    void PrintSummary(const std::vector<Case>& cases) const {
        std::printf("\nCPU time per call\n%-24s %12s %12s %12s %12s %12s\n", "case", "ReplaceText",
                    "StdLoop", "Copy", "vs StdLoop", "vs Copy");
        for (const auto& c : cases) {
            const double mine = Time(c.name + "/ReplaceText");
            const double loop = Time(c.name + "/StdLoop");
            const double copy = Time(c.name + "/Copy");
            // A case with a missing time is skipped, for example one left out by
            // --benchmark_filter.
            if (mine <= 0.0 || loop <= 0.0 || copy <= 0.0) continue;
            // The "us" labels hold because every benchmark is registered with kMicrosecond, the
            // unit in which GetAdjustedCPUTime reports.
            std::printf("%-24s %10.1fus %10.1fus %10.1fus %11.2fx %11.2fx\n", c.name.c_str(), mine,
                        loop, copy, mine / loop, mine / copy);
        }
    }

  private:
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The code page is set for the whole run, before the upper-case table is built and before any
    // ReplaceText call.
    platform::ScopedCodePage codePage(platform::kCodePageUtf8);
    // Built once here, ahead of the first ReplaceText call.
    util::BuildUpperCaseTable();

    const std::vector<Case> cases = MakeCases();
    for (const auto& c : cases) {
        // The comparison is only worth something when both give the same text.
        if (util::ReplaceText(c.text, c.from, c.to, c.flags) != Baseline(c)) {
            std::fprintf(stderr, "%s: ReplaceText and the baseline disagree\n", c.name.c_str());
            return 1;
        }
        // The lambdas capture c by reference into cases, which stays alive in main until
        // RunSpecifiedBenchmarks has returned.
        benchmark::RegisterBenchmark((c.name + "/ReplaceText").c_str(), [&c](benchmark::State&
                                                                                 state) {
            for (auto _ : state) {
                std::string r = util::ReplaceText(c.text, c.from, c.to, c.flags);
                // Keeps the result observable, so the call cannot be removed as unused.
                benchmark::DoNotOptimize(r.data());
            }
            SetBytes(state, c);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((c.name + "/StdLoop").c_str(), [&c](benchmark::State& state) {
            for (auto _ : state) {
                std::string r = Baseline(c);
                benchmark::DoNotOptimize(r.data());
            }
            SetBytes(state, c);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((c.name + "/Copy").c_str(), [&c](benchmark::State& state) {
            for (auto _ : state) {
                std::string r(c.text);
                benchmark::DoNotOptimize(r.data());
            }
            SetBytes(state, c);
        })->Unit(benchmark::kMicrosecond);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The summary is printed only after every benchmark has run, from the times the reporter
    // collected.
    reporter.PrintSummary(cases);
    benchmark::Shutdown();
    return 0;
}
