// ReplaceText and the two searches against a plain byte-by-byte reference,
// under both code pages.
//
// Input layout: a control byte (bit 0 ReplaceAll, bit 1 IgnoreCase, bit 2 code
// page 1252 instead of 65001, bit 3 take the old pattern from inside the text,
// bits 4-7 further flag bits that must be ignored), the old and the new
// pattern's lengths (one byte each), a start byte for the searches, then the
// bytes of the old pattern, the new pattern and the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "util/TextReplace.h"

namespace {

using Table = std::array<unsigned char, 256>;

Table ReferenceTable() {
    Table t{};
    for (std::size_t b = 0; b < t.size(); ++b) {
        char c = static_cast<char>(b);
        platform::CharUpperBuff(&c, 1);
        t[b] = static_cast<unsigned char>(c);
    }
    return t;
}

bool MatchesAt(std::string_view text, std::size_t at, std::string_view pattern, const Table* up) {
    if (at + pattern.size() > text.size()) return false;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const auto a = static_cast<unsigned char>(text[at + k]);
        const auto b = static_cast<unsigned char>(pattern[k]);
        if (up ? (*up)[a] != (*up)[b] : a != b) return false;
    }
    return true;
}

std::string ReferenceReplace(std::string_view text, std::string_view from, std::string_view to,
                             bool all, const Table* up) {
    if (from.empty() || from.size() > text.size()) return std::string(text);
    std::string out;
    std::size_t i = 0;
    bool done = false;
    while (i < text.size()) {
        if (!done && MatchesAt(text, i, from, up)) {
            out.append(to);
            i += from.size();
            done = !all;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::int32_t ReferenceFind(std::string_view pattern, std::string_view text, std::int32_t start,
                           const Table* up) {
    if (pattern.empty() || text.empty()) return 0;
    for (std::size_t i = start < 1 ? 0 : static_cast<std::size_t>(start) - 1; i < text.size();
         ++i) {
        if (MatchesAt(text, i, pattern, up)) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::uint8_t control = data[0];
    std::size_t oldLen = data[1] % 24;
    std::size_t newLen = data[2] % 24;
    const auto start = static_cast<std::int32_t>(static_cast<std::int8_t>(data[3]));
    std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);

    const bool patternFromText = (control & 8) != 0;
    if (!patternFromText) oldLen = std::min(oldLen, rest.size());
    std::string_view oldPattern = rest.substr(0, patternFromText ? 0 : oldLen);
    rest.remove_prefix(oldPattern.size());
    newLen = std::min(newLen, rest.size());
    const std::string_view newPattern = rest.substr(0, newLen);
    rest.remove_prefix(newLen);
    const std::string_view text = rest;
    if (patternFromText) {
        // A slice of the text, so that matches are common.
        const std::size_t from = text.empty() ? 0 : data[3] % text.size();
        oldPattern = text.substr(from, oldLen);
    }

    platform::ScopedCodePage codePage((control & 4) != 0 ? platform::kCodePageWindows1252
                                                         : platform::kCodePageUtf8);
    const Table table = ReferenceTable();
    const auto flags = static_cast<util::ReplaceFlags>(control & 0xF3);
    const bool all = (flags & util::ReplaceAll) != 0;
    const bool ignoreCase = (flags & util::IgnoreCase) != 0;

    const std::string got = util::ReplaceText(text, oldPattern, newPattern, flags);
    Check(got ==
          ReferenceReplace(text, oldPattern, newPattern, all, ignoreCase ? &table : nullptr));
    // The table is brought up to date only when a search can run at all.
    if (ignoreCase && !oldPattern.empty() && oldPattern.size() <= text.size()) {
        Check(util::UpperCaseTableCodePage() == platform::GetACP());
        Check(util::UpperCaseTable() == table);
    }

    util::BuildUpperCaseTable();
    Check(util::FindFrom(oldPattern, text, start) ==
          ReferenceFind(oldPattern, text, start, nullptr));
    Check(util::FindFromIgnoreCase(oldPattern, text, start) ==
          ReferenceFind(oldPattern, text, start, &table));
    return 0;
}
