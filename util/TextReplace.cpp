#include "util/TextReplace.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "platform/codepage.h"
#include "util/PositionList.h"

namespace util {
namespace {

using Table = std::array<unsigned char, 256>;
constexpr std::size_t kNotFound = std::string_view::npos;

// The module's one piece of state: the upper-case table and the code page it
// was built under (0: never built).
struct CaseTable {
    Table upper{};
    std::uint32_t codePage = 0;
};
CaseTable g_caseTable;

const Table& BuiltTable() {
    if (g_caseTable.codePage == 0) BuildUpperCaseTable();
    return g_caseTable.upper;
}

inline const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// ---- searching (0-based offsets)

// The bytes that count as equal to one pattern byte: itself, or under a table
// every byte with the same image. Up to two are kept; `fits` is false when
// there are more (no table of a single-byte code page has such a case, but the
// search must not depend on that).
struct Variants {
    unsigned char a;
    unsigned char b;
    bool fits;
};

Variants VariantsOf(unsigned char byte, const Table* up) {
    if (up == nullptr) return {byte, byte, true};
    const unsigned char image = (*up)[byte];
    unsigned char found[2] = {byte, byte};
    int count = 0;
    for (std::size_t c = 0; c < up->size(); ++c) {
        if ((*up)[c] != image) continue;
        if (count < 2) found[count] = static_cast<unsigned char>(c);
        ++count;
    }
    return {found[0], found[1], count <= 2};
}

// Sixteen candidates at a time through the compilers' portable vector types
// (SSE2 on x86, NEON on ARM, plain words elsewhere). A comparison yields 0xFF in
// each byte that matches and 0 elsewhere.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Words2 = std::uint64_t __attribute__((vector_size(16)));  // the same 16 bytes
constexpr std::size_t kBlock = 16;

inline Bytes16 Load16(const unsigned char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes16 Broadcast(unsigned char c) {
    Bytes16 v;
    std::memset(&v, c, sizeof v);
    return v;
}

// Offset (0..7) of the lowest-addressed flagged byte of a nonzero 8-byte mask
// read from memory, and the mask without that byte.
inline std::size_t FirstFlagged(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
    }
}

inline std::uint64_t DropFirstFlagged(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return mask & ~(std::uint64_t{0xFF} << (std::countr_zero(mask) & ~7));
    } else {
        return mask & ~(std::uint64_t{0xFF} << (56 - (std::countl_zero(mask) & ~7)));
    }
}

// One pattern prepared for searching, exactly or through the upper-case table.
// Occurrences are found left to right and never overlap: after one, the search
// goes on behind it.
class Searcher {
  public:
    Searcher(std::string_view pattern, const Table* up)
        : len_(pattern.size()),
          p_(Bytes(pattern)),
          up_(up),
          first_(VariantsOf(len_ == 0 ? 0 : p_[0], up)),
          last_(VariantsOf(len_ == 0 ? 0 : p_[len_ - 1], up)) {}

    // The first occurrence at or after `from`.
    std::size_t Find(std::string_view text, std::size_t from) const {
        std::size_t hit = kNotFound;
        Scan(text, from, [&hit](std::size_t at) {
            hit = at;
            return false;
        });
        return hit;
    }

    // Calls found(offset) for every occurrence while it returns true.
    template <class Found>
    void Scan(std::string_view text, std::size_t from, Found&& found) const {
        const std::size_t size = text.size();
        if (len_ == 0 || size == 0 || len_ > size || from > size - len_) return;
        const std::size_t last = size - len_;  // the last candidate
        const unsigned char* t = Bytes(text);
        if (!first_.fits || !last_.fits) return ScanEach(t, from, last, found);
        if (up_ == nullptr && len_ == 1) return ScanByte(t, size, from, found);
        if (first_.a == first_.b && last_.a == last_.b) {
            return ScanWide<false>(t, from, last, found);
        }
        return ScanWide<true>(t, from, last, found);
    }

  private:
    // Everything behind the first byte. Through the table it is compared from
    // the end of the pattern toward its start, two bytes per step; exactly, as
    // plain bytes.
    bool RestMatches(const unsigned char* t) const {
        if (up_ == nullptr) {
            if (len_ > 16) return std::memcmp(t + 1, p_ + 1, len_ - 1) == 0;
            for (std::size_t k = len_ - 1; k >= 1; --k) {
                if (t[k] != p_[k]) return false;
            }
            return true;
        }
        const Table& up = *up_;
        std::size_t k = len_ - 1;
        while (k >= 2) {
            if (up[t[k]] != up[p_[k]] || up[t[k - 1]] != up[p_[k - 1]]) return false;
            k -= 2;
        }
        return k == 0 || up[t[1]] == up[p_[1]];
    }

    bool FirstMatches(unsigned char c) const {
        return up_ == nullptr ? c == p_[0] : (*up_)[c] == (*up_)[p_[0]];
    }

    // Candidates one by one; for tables the wide scan cannot take.
    template <class Found>
    void ScanEach(const unsigned char* t, std::size_t i, std::size_t last, Found& found) const {
        while (i <= last) {
            if (FirstMatches(t[i]) && RestMatches(t + i)) {
                if (!found(i)) return;
                i += len_;
            } else {
                ++i;
            }
        }
    }

    // A one-byte exact pattern: the C library's byte search.
    template <class Found>
    void ScanByte(const unsigned char* t, std::size_t size, std::size_t i, Found& found) const {
        while (i < size) {
            const void* hit = std::memchr(t + i, p_[0], size - i);
            if (hit == nullptr) return;
            const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t);
            if (!found(at)) return;
            i = at + 1;
        }
    }

    // Sixteen candidates per step, filtered by the pattern's first and last
    // byte (each with up to two variants); only candidates that pass both are
    // compared in full.
    template <bool TwoVariants, class Found>
    void ScanWide(const unsigned char* t, std::size_t i, std::size_t last, Found& found) const {
        const std::size_t tail = len_ - 1;
        const Bytes16 firstA = Broadcast(first_.a);
        const Bytes16 firstB = Broadcast(first_.b);
        const Bytes16 lastA = Broadcast(last_.a);
        const Bytes16 lastB = Broadcast(last_.b);
        while (i <= last && last - i >= kBlock - 1) {
            const Bytes16 head = Load16(t + i);
            const Bytes16 end = Load16(t + i + tail);
            Words2 half;
            if constexpr (TwoVariants) {
                half = std::bit_cast<Words2>(((head == firstA) | (head == firstB)) &
                                             ((end == lastA) | (end == lastB)));
            } else {
                half = std::bit_cast<Words2>((head == firstA) & (end == lastA));
            }
            if ((half[0] | half[1]) == 0) {
                i += kBlock;
                continue;
            }
            std::size_t next = i + kBlock;
            bool hit = false;
            for (std::size_t h = 0; h < 2 && !hit; ++h) {
                for (std::uint64_t mask = half[h]; mask != 0; mask = DropFirstFlagged(mask)) {
                    const std::size_t at = i + 8 * h + FirstFlagged(mask);
                    if (!RestMatches(t + at)) continue;
                    if (!found(at)) return;
                    next = at + len_;  // go on behind the occurrence
                    hit = true;
                    break;
                }
            }
            i = next;
        }
        ScanEach(t, i, last, found);
    }

    std::size_t len_;
    const unsigned char* p_;
    const Table* up_;
    Variants first_;
    Variants last_;
};

// ---- replacement

// A block copy that stays inline for the short pieces between close
// occurrences; longer ones go to memcpy. Reads and writes exactly n bytes.
inline void CopyBlock(char* dst, const char* src, std::size_t n) {
    if (n > 16) {
        std::memcpy(dst, src, n);
    } else if (n >= 8) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// ReplaceAll with one-byte patterns: one copy, then one pass that overwrites
// every matching byte. No search runs.
std::string ReplaceEveryByte(std::string_view text, unsigned char oldByte, char newByte,
                             const Table* up) {
    std::string result(text);
    auto* bytes = reinterpret_cast<unsigned char*>(result.data());
    const std::size_t size = result.size();
    const auto replacement = static_cast<unsigned char>(newByte);
    const Variants match = VariantsOf(oldByte, up);
    if (match.fits) {
        // Branch-free, so that the compiler can run it on whole vectors.
        const unsigned char a = match.a;
        const unsigned char b = match.b;
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char c = bytes[i];
            bytes[i] = ((c == a) | (c == b)) ? replacement : c;
        }
        return result;
    }
    // Every byte whose image equals the old byte's image becomes the new byte.
    Table map;
    const unsigned char image = (*up)[oldByte];
    for (std::size_t c = 0; c < map.size(); ++c) {
        map[c] = (*up)[c] == image ? replacement : static_cast<unsigned char>(c);
    }
    for (std::size_t i = 0; i < size; ++i) bytes[i] = map[bytes[i]];
    return result;
}

std::string ReplaceFirst(std::string_view text, std::string_view oldPattern,
                         std::string_view newPattern, const Searcher& searcher) {
    const std::size_t at = searcher.Find(text, 0);
    if (at == kNotFound) return std::string(text);
    std::string result;
    result.reserve(text.size() - oldPattern.size() + newPattern.size());
    result.append(text.data(), at);
    result.append(newPattern);
    result.append(text.substr(at + oldPattern.size()));
    return result;
}

std::string ReplaceEvery(std::string_view text, std::string_view oldPattern,
                         std::string_view newPattern, const Searcher& searcher) {
    detail::PositionList positions;
    searcher.Scan(text, 0, [&positions](std::size_t at) {
        positions.Add(at);
        return true;
    });
    if (positions.Size() == 0) return std::string(text);

    // Final length S + K * (N - O); K * O <= S, so only the growth can overflow.
    const std::size_t count = positions.Size();
    const std::size_t oldLen = oldPattern.size();
    const std::size_t newLen = newPattern.size();
    std::size_t added = 0;
    std::size_t length = 0;
    if (__builtin_mul_overflow(count, newLen, &added) ||
        __builtin_add_overflow(text.size() - count * oldLen, added, &length)) {
        throw std::length_error("ReplaceText: result too long");
    }

    // The one allocation, at the final length, then block copies into it.
    std::string result(length, '\0');
    char* out = result.data();
    const char* in = text.data();
    std::size_t copied = 0;  // end of the previous occurrence in Text
    for (const std::size_t at : positions) {
        CopyBlock(out, in + copied, at - copied);
        out += at - copied;
        CopyBlock(out, newPattern.data(), newLen);
        out += newLen;
        copied = at + oldLen;
    }
    CopyBlock(out, in + copied, text.size() - copied);
    return result;
}

// Positions handed out through the 32-bit interface stay representable.
constexpr std::size_t kMaxSearchedText = std::numeric_limits<std::int32_t>::max();

std::size_t FromOffset(std::int32_t start) {
    return start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
}

std::int32_t ToPosition(std::size_t offset) {
    return offset == kNotFound ? 0 : static_cast<std::int32_t>(offset + 1);
}

}  // namespace

std::string ReplaceText(std::string_view Text, std::string_view OldPattern,
                        std::string_view NewPattern, ReplaceFlags Flags) {
    if (OldPattern.empty() || OldPattern.size() > Text.size()) return std::string(Text);

    const Table* up = nullptr;
    if ((Flags & IgnoreCase) != 0) {
        if (platform::GetACP() != g_caseTable.codePage) BuildUpperCaseTable();
        up = &g_caseTable.upper;
    }

    if ((Flags & ReplaceAll) != 0 && OldPattern.size() == 1 && NewPattern.size() == 1) {
        return ReplaceEveryByte(Text, static_cast<unsigned char>(OldPattern.front()),
                                NewPattern.front(), up);
    }
    const Searcher searcher(OldPattern, up);
    if ((Flags & ReplaceAll) != 0) return ReplaceEvery(Text, OldPattern, NewPattern, searcher);
    return ReplaceFirst(Text, OldPattern, NewPattern, searcher);
}

std::string ReplacePlaceholder(std::string_view Placeholder, std::string_view Template,
                               std::string_view Value) {
    return ReplaceText(Template, Placeholder, Value, IgnoreCase);
}

std::int32_t FindFrom(std::string_view Pattern, std::string_view Text, std::int32_t Start) {
    const Searcher searcher(Pattern, nullptr);
    return ToPosition(searcher.Find(Text.substr(0, kMaxSearchedText), FromOffset(Start)));
}

std::int32_t FindFromIgnoreCase(std::string_view Pattern, std::string_view Text,
                                std::int32_t Start) {
    if (Pattern.empty() || Text.empty()) return 0;
    const Searcher searcher(Pattern, &BuiltTable());
    return ToPosition(searcher.Find(Text.substr(0, kMaxSearchedText), FromOffset(Start)));
}

std::string PadRight(std::string_view Text, std::int32_t Width) {
    if (Width <= 0 || static_cast<std::size_t>(Width) <= Text.size()) return std::string(Text);
    std::string result(static_cast<std::size_t>(Width), ' ');
    if (!Text.empty()) std::memcpy(result.data(), Text.data(), Text.size());
    return result;
}

void BuildUpperCaseTable() {
    g_caseTable.codePage = platform::GetACP();
    std::iota(g_caseTable.upper.begin(), g_caseTable.upper.end(), 0);
    platform::CharUpperBuff(reinterpret_cast<char*>(g_caseTable.upper.data()),
                            g_caseTable.upper.size());
}

const std::array<unsigned char, 256>& UpperCaseTable() {
    return BuiltTable();
}

std::uint32_t UpperCaseTableCodePage() {
    return g_caseTable.codePage;
}

}  // namespace util
