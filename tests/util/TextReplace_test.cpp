/*
 * Tests the util text helpers: the upper-case table that case-insensitive search folds bytes
 * through, ReplaceText and ReplacePlaceholder, the growable position list, FindFrom and
 * FindFromIgnoreCase, and PadRight. The table is process-wide state tied to a code page, so every
 * test that depends on case folding holds a CodePageTable for its whole run. That object selects a
 * code page, builds the table, and restores and rebuilds on exit. Results are checked against
 * fixed expectations, a plain reference replacement and brute-force scans. The first
 * UpperCaseTable test only means something if nothing has built the table before it runs.
 */
#include "util/TextReplace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "util/PositionList.h"

namespace util {
namespace {

using namespace std::string_literals;
using platform::kCodePageUtf8;
using platform::kCodePageWindows1252;

// Selects a code page and builds the table under it; afterwards restores the
// previous code page and rebuilds, so no test leaves a stale table behind.
class CodePageTable {
  public:
    // The scope is emplaced first, so BuildUpperCaseTable runs with the selected code page already
    // active.
    explicit CodePageTable(std::uint32_t codePage) : scope_(std::in_place, codePage) {
        BuildUpperCaseTable();
    }
    ~CodePageTable() {
        // Resetting the optional ends the scope before the rebuild. Holding the scope in an
        // optional is what allows this order, since a plain member would be destroyed only after
        // the destructor body has run.
        scope_.reset();
        BuildUpperCaseTable();
    }
    CodePageTable(const CodePageTable&) = delete;
    CodePageTable& operator=(const CodePageTable&) = delete;

  private:
    std::optional<platform::ScopedCodePage> scope_;
};

// A plain left-to-right replacement to compare against.
std::string Reference(const std::string& text, const std::string& from, const std::string& to,
                      bool all) {
    // An empty pattern leaves the text unchanged. ReplaceText is expected to do the same.
    if (from.empty()) return text;
    std::string out;
    std::size_t i = 0;
    bool done = false;
    while (i < text.size()) {
        // compare clips the substring at the end of the text, so a partial pattern at the tail
        // never matches.
        if (!done && text.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
            // Once the single allowed match is done, the rest is copied byte by byte. With all
            // set, "aaa" and "aa" give "b" and then a copied "a", so "ba": matches never overlap.
            done = !all;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Must stay the first test: it sees the table before anything builds it when
// the suite runs in one process (and always when each test runs on its own).
TEST(UpperCaseTable, ACaseInsensitiveSearchBeforeAnyBuildBuildsTheTable) {
    // UpperCaseTableCodePage reports 0 while no table exists. If a table is already there, the
    // test skips instead of failing.
    if (UpperCaseTableCodePage() != 0) GTEST_SKIP() << "the table was built by an earlier test";
    // The result is a 1-based position. "B" is found at 2 in "abc" only because the search built
    // the table on demand, for the system's active code page.
    EXPECT_EQ(FindFromIgnoreCase("B", "abc", 1), 2);
    EXPECT_EQ(UpperCaseTableCodePage(), platform::GetACP());
}

TEST(UpperCaseTable, FollowsTheActiveCodePage) {
    {
        CodePageTable cp(kCodePageUtf8);
        EXPECT_EQ(UpperCaseTableCodePage(), kCodePageUtf8);
        const auto& up = UpperCaseTable();
        EXPECT_EQ(up['a'], 'A');
        EXPECT_EQ(up['Z'], 'Z');
        EXPECT_EQ(up[0], 0);
        // Under UTF-8 every byte from 0x80 to 0xFF maps to itself.
        for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(up[b], b);
    }
    {
        CodePageTable cp(kCodePageWindows1252);
        EXPECT_EQ(UpperCaseTableCodePage(), kCodePageWindows1252);
        EXPECT_EQ(UpperCaseTable()[0xE4], 0xC4);  // ä -> Ä
        // Folding can map a byte to a lower value; it is not only a subtraction within one block.
        EXPECT_EQ(UpperCaseTable()[0xFF], 0x9F);  // ÿ -> Ÿ
        EXPECT_EQ(UpperCaseTable()[0xF7], 0xF7);  // ÷ has no case
    }
}

TEST(UpperCaseTable, ReplaceTextRebuildsWhenTheCodePageChanged) {
    CodePageTable cp(kCodePageUtf8);
    // switched changes the code page without rebuilding the table. Being declared after cp, it is
    // destroyed first.
    platform::ScopedCodePage switched(kCodePageWindows1252);
    ASSERT_EQ(UpperCaseTableCodePage(), kCodePageUtf8);
    // The search alone uses the table as it is ...
    EXPECT_EQ(FindFromIgnoreCase("\xC4", "x\xE4", 1), 0);
    // ... the replacement notices the new code page first.
    EXPECT_EQ(ReplaceText("x\xE4y", "\xC4Y", "!", IgnoreCase), "x!");
    EXPECT_EQ(UpperCaseTableCodePage(), kCodePageWindows1252);
    EXPECT_EQ(FindFromIgnoreCase("\xC4", "x\xE4", 1), 2);
}

// ---------------------------------------------------------------- ReplaceText

struct ReplaceCase {
    std::string text;
    std::string from;
    std::string to;
    ReplaceFlags flags;
    std::string expected;
};

// Lets gtest name each parameter case by its readable fields instead of dumping raw bytes.
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text) << " " << testing::PrintToString(c.from) << "->"
        << testing::PrintToString(c.to) << " flags " << int{c.flags};
}

class ReplaceTextTest : public testing::TestWithParam<ReplaceCase> {
  protected:
    // Every parameterised case runs under UTF-8, so only ASCII letters fold.
    CodePageTable cp_{kCodePageUtf8};
};

TEST_P(ReplaceTextTest, Replaces) {
    const auto& c = GetParam();
    EXPECT_EQ(ReplaceText(c.text, c.from, c.to, c.flags), c.expected);
}

constexpr ReplaceFlags kAll = ReplaceAll;
constexpr ReplaceFlags kAllIc = ReplaceAll | IgnoreCase;

// The cases cover empty text and empty patterns, patterns longer than the text, left-to-right
// non-overlapping matches, first-only versus all, folding only when IgnoreCase is set, and matches
// at the very end. The s suffix keeps embedded NUL bytes in the strings.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ReplaceTextTest,
    testing::Values(
        ReplaceCase{"", "a", "b", kAllIc, ""}, ReplaceCase{"", "", "b", 0, ""},
        ReplaceCase{"abc", "", "x", kAll, "abc"}, ReplaceCase{"abc", "abcd", "x", kAll, "abc"},
        ReplaceCase{"abc", "x", "y", kAllIc, "abc"}, ReplaceCase{"abc", "bd", "y", 0, "abc"},
        ReplaceCase{"aaaa", "aa", "b", kAll, "bb"}, ReplaceCase{"aaa", "aa", "b", kAll, "ba"},
        ReplaceCase{"xabyab", "ab", "", kAll, "xy"}, ReplaceCase{"abcb", "b", "X", 0, "aXcb"},
        ReplaceCase{"AaBa", "a", "x", kAllIc, "xxBx"}, ReplaceCase{"AaBa", "a", "x", kAll, "AxBx"},
        ReplaceCase{"AaBa", "A", "X", IgnoreCase, "XaBa"}, ReplaceCase{"abc", "abc", "", kAll, ""},
        ReplaceCase{"abc", "abc", "xyz", 0, "xyz"},
        ReplaceCase{"abcabc", "bc", "BCD", 0, "aBCDabc"},
        ReplaceCase{"abcabc", "bc", "BCD", kAll, "aBCDaBCD"},
        ReplaceCase{"abcabc", "BC", "-", kAllIc, "a-a-"},
        ReplaceCase{"abcabc", "BC", "-", kAll, "abcabc"},
        // Other bits of the flags are ignored.
        ReplaceCase{"abab", "b", "x", 0xFC, "axab"}, ReplaceCase{"abab", "b", "x", 0xFD, "axax"},
        ReplaceCase{"abAB", "B", "xy", 0xFF, "axyAxy"},
        // NUL and high bytes are ordinary characters.
        ReplaceCase{"a\0b\0"s, "\0"s, "-", kAll, "a-b-"},
        ReplaceCase{"a\0b\0c"s, "\0b"s, "\0\0"s, kAll, "a\0\0\0c"s},
        ReplaceCase{"\xFF\xFE\xFF", "\xFF", "\x01", kAllIc, "\x01\xFE\x01"},
        // Under UTF-8 only ASCII letters have a case: Ä and ä stay apart.
        ReplaceCase{"\xC3\xA4\xC3\x84", "\xC3\x84", "X", kAllIc, "\xC3\xA4X"},
        // The match at the very end, and a near miss that would run past it.
        ReplaceCase{"xxab", "AB", "!", kAllIc, "xx!"}, ReplaceCase{"xxa", "AB", "!", kAllIc, "xxa"},
        ReplaceCase{"abxab", "AB", "!", kAllIc, "!x!"}));

TEST(ReplaceText, UnderCodePage1252FoldsAccentedLetters) {
    CodePageTable cp(kCodePageWindows1252);
    EXPECT_EQ(ReplaceText("x\xE4\xC4y", "\xC4", "A", ReplaceAll | IgnoreCase), "xAAy");
    // The pattern matches the first four bytes ignoring case. The lone trailing byte is too short
    // for another match and stays.
    EXPECT_EQ(ReplaceText("\xFFund\x9F", "\x9FUND", "-", ReplaceAll | IgnoreCase), "-\x9F");
}

TEST(ReplaceText, ManyOccurrencesMatchAPlainReplacement) {
    CodePageTable cp(kCodePageUtf8);
    // The counts sit around 16 and 24, which the PositionList test shows as the local capacity and
    // its first growth. Many occurrences therefore force the position list onto the heap.
    for (const int count : {15, 16, 17, 24, 25, 200}) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "..<x>" + std::string(static_cast<std::size_t>(i % 3), '-');
        SCOPED_TRACE(count);
        // A replacement longer than the pattern grows the output. The next check, with an empty
        // replacement, shrinks it.
        EXPECT_EQ(ReplaceText(text, "<x>", "[long value]", ReplaceAll),
                  Reference(text, "<x>", "[long value]", true));
        EXPECT_EQ(ReplaceText(text, "<X>", "", ReplaceAll | IgnoreCase),
                  Reference(text, "<x>", "", true));
    }
}

TEST(ReplaceText, RandomTextsMatchAPlainReplacement) {
    CodePageTable cp(kCodePageUtf8);
    // The fixed seed makes all 3000 cases the same on every run. Three letters make matches and
    // overlaps frequent.
    std::mt19937 gen(4711);
    std::uniform_int_distribution<int> letter(0, 2);
    auto word = [&](std::size_t n) {
        std::string s(n, 'a');
        for (char& c : s) c = static_cast<char>('a' + letter(gen));
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        // Text length cycles through 0 to 39, pattern length through 1 to 3, and replacement
        // length through 0 to 3. The low bit of i switches between first-only and all.
        const std::string text = word(static_cast<std::size_t>(i % 40));
        const std::string from = word(1 + static_cast<std::size_t>(i % 3));
        const std::string to = word(static_cast<std::size_t>(i % 4));
        const bool all = (i & 1) != 0;
        // ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(ReplaceText(text, from, to, all ? ReplaceAll : 0), Reference(text, from, to, all))
            << text << " " << from << "->" << to;
    }
}

// The placeholder is the first argument, the text the second and the value the third.
TEST(ReplacePlaceholder, ReplacesOnlyTheFirstOccurrenceInAnyCase) {
    CodePageTable cp(kCodePageUtf8);
    // The lower-case occurrence comes first, so it is the one replaced. The later upper-case one
    // is left.
    EXPECT_EQ(ReplacePlaceholder("<DESTNUMBER>", "http://x/?n=<destnumber>&m=<DESTNUMBER>", "123"),
              "http://x/?n=123&m=<DESTNUMBER>");
    EXPECT_EQ(ReplacePlaceholder("<DESTNUMBER>", "http://x/", "123"), "http://x/");
    EXPECT_EQ(ReplacePlaceholder("<DESTNUMBER>", "<DESTNUMBER>", ""), "");
}

// ---------------------------------------------------------------- position list

TEST(PositionList, KeepsSixteenLocallyThenGrowsByHalf) {
    // Each growth multiplies the capacity by 1.5 and drops the fraction: 54 becomes 81, 81 becomes
    // 121 (121.5), 121 becomes 181 and 181 becomes 271.
    detail::PositionList list;
    std::vector<std::size_t> capacities;
    for (std::size_t i = 0; i < 200; ++i) {
        // Before the seventeenth Add the sixteen local slots are full but still local.
        if (i == 16) {
            EXPECT_FALSE(list.OnHeap());
            EXPECT_EQ(list.Capacity(), 16u);
        }
        list.Add(i * 3);
        // Records each capacity once, when it first appears.
        if (capacities.empty() || capacities.back() != list.Capacity()) {
            capacities.push_back(list.Capacity());
        }
        if (i == 16) {
            EXPECT_TRUE(list.OnHeap());
            EXPECT_EQ(list.Capacity(), 24u);
        }
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{16, 24, 36, 54, 81, 121, 181, 271}));
    ASSERT_EQ(list.Size(), 200u);
    // Checks that every stored value survived each move to a larger buffer.
    for (std::size_t i = 0; i < list.Size(); ++i) ASSERT_EQ(list[i], i * 3);
}

// ---------------------------------------------------------------- searches

struct FindCase {
    std::string pattern;
    std::string text;
    std::int32_t start;
    // exact and ignoringCase hold the expected 1-based positions for each search, with 0 meaning
    // not found.
    std::int32_t exact;
    std::int32_t ignoringCase;
};

TEST(FindFrom, ExactAndCaseInsensitive) {
    CodePageTable cp(kCodePageUtf8);
    // Starts below 1 are clamped to 1. A start past the last possible candidate, including the
    // largest int32 value, gives 0. An empty pattern is never found.
    const std::vector<FindCase> cases = {
        {"b", "abcb", 1, 2, 2},
        {"b", "abcb", 3, 4, 4},
        {"b", "abcb", 5, 0, 0},  // Start beyond the last candidate
        {"cb", "abcb", 4, 0, 0},
        {"cb", "abcb", 3, 3, 3},
        {"B", "abcb", 1, 0, 2},
        {"BC", "abcb", 1, 0, 2},
        {"ABCB", "abcb", 1, 0, 1},
        {"abcbx", "abcb", 1, 0, 0},  // longer than the text
        {"", "abc", 1, 0, 0},
        {"a", "", 1, 0, 0},
        {"b", "abcb", 0, 2, 2},  // a Start below 1 counts as 1
        {"b", "abcb", -9, 2, 2},
        {"xy", "xaxy", 1, 3, 3},  // first-byte hits that fail before the match
        {"XYZ", "xyxyzxyz", 1, 0, 3},
        {"XYZW", "xyzxyzw", 2, 0, 4},
        {"\0"s, "a\0"s, 1, 2, 2},
        {"b", "abcb", 2147483647, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pattern) + " in " + testing::PrintToString(c.text) +
                     " from " + std::to_string(c.start));
        EXPECT_EQ(FindFrom(c.pattern, c.text, c.start), c.exact);
        EXPECT_EQ(FindFromIgnoreCase(c.pattern, c.text, c.start), c.ignoringCase);
    }
}

// The text is ASCII, so std::toupper folds exactly as the UTF-8 table does. The start runs to one
// past the end, where 0 is expected.
TEST(FindFromIgnoreCase, EveryCandidateAndEveryStartAgreeWithAPlainScan) {
    // Odd and even lengths and starts exercise both halves of the two-step scan.
    CodePageTable cp(kCodePageUtf8);
    const std::string text = "aBaBbAbaBBaBABbbaB";
    for (const std::string pattern : {"b", "ab", "BAB", "abba", "babab"}) {
        for (std::int32_t start = 1; start <= static_cast<std::int32_t>(text.size()) + 1; ++start) {
            std::int32_t expected = 0;
            for (std::size_t i = static_cast<std::size_t>(start) - 1;
                 expected == 0 && i + pattern.size() <= text.size(); ++i) {
                bool match = true;
                for (std::size_t k = 0; k < pattern.size(); ++k) {
                    match = match && std::toupper(text[i + k]) == std::toupper(pattern[k]);
                }
                if (match) expected = static_cast<std::int32_t>(i + 1);
            }
            EXPECT_EQ(FindFromIgnoreCase(pattern, text, start), expected)
                << pattern << " from " << start;
        }
    }
}

TEST(FindFrom, FindsAnOccurrenceAtEveryPlaceOfLongerTexts) {
    // The scan takes many candidates per step; occurrences on either side of
    // such a step, at the very end, or cut off by the end must all come out right.
    CodePageTable cp(kCodePageUtf8);
    // Patterns of 1, 2, 4 and 22 bytes are placed at every offset of z-filled texts up to 70 bytes
    // long.
    for (const std::string pattern : {"q", "qZ", "qrsT", "q0123456789abcdefghijZ"}) {
        for (std::size_t size = pattern.size(); size <= 70; ++size) {
            for (std::size_t at = 0; at + pattern.size() <= size; ++at) {
                std::string text(size, 'z');
                text.replace(at, pattern.size(), pattern);
                std::string shouted = text;
                // Upper-casing the whole text means the case-insensitive search must fold every
                // byte of the pattern.
                for (char& c : shouted) c = static_cast<char>(std::toupper(c));
                const auto expected = static_cast<std::int32_t>(at + 1);
                ASSERT_EQ(FindFrom(pattern, text, 1), expected) << pattern << " " << text;
                ASSERT_EQ(FindFromIgnoreCase(pattern, shouted, 1), expected) << shouted;
                // Cut off by the end of the text: no occurrence.
                const std::string cut = text.substr(0, at + pattern.size() - 1);
                ASSERT_EQ(FindFrom(pattern, cut, 1), 0) << pattern << " " << cut;
                ASSERT_EQ(FindFromIgnoreCase(pattern, cut, 1), 0) << pattern << " " << cut;
            }
        }
    }
}

TEST(FindFromIgnoreCase, CodePage1252FoldsUmlauts) {
    CodePageTable cp(kCodePageWindows1252);
    EXPECT_EQ(FindFromIgnoreCase("\xC4", "x\xE4", 1), 2);          // Ä in xä
    EXPECT_EQ(FindFromIgnoreCase("\xE4\xF6", "x\xC4\xD6", 1), 2);  // äö in xÄÖ
    // The exact search does not fold, so the byte pair is not found.
    EXPECT_EQ(FindFrom("\xC4", "x\xE4", 1), 0);
}

TEST(FindFromIgnoreCase, CodePage65001HighBytesMatchOnlyThemselves) {
    CodePageTable cp(kCodePageUtf8);
    // Tries all 128 by 128 pairs of high bytes. The leading "x" makes a hit report position 2.
    for (int p = 0x80; p < 0x100; ++p) {
        for (int t = 0x80; t < 0x100; ++t) {
            const std::string pattern(1, static_cast<char>(p));
            const std::string text = "x" + std::string(1, static_cast<char>(t));
            ASSERT_EQ(FindFromIgnoreCase(pattern, text, 1), p == t ? 2 : 0) << p << " " << t;
        }
    }
}

// ---------------------------------------------------------------- PadRight

TEST(PadRight, PadsButNeverCuts) {
    // PadRight pads with spaces up to the width and never shortens. A zero or negative width
    // returns the text unchanged, and a NUL byte counts like any other byte.
    EXPECT_EQ(PadRight("abc", 5), "abc  ");
    EXPECT_EQ(PadRight("abcdef", 5), "abcdef");
    EXPECT_EQ(PadRight("abc", 3), "abc");
    EXPECT_EQ(PadRight("", 3), "   ");
    EXPECT_EQ(PadRight("abc", 0), "abc");
    EXPECT_EQ(PadRight("abc", -4), "abc");
    EXPECT_EQ(PadRight("a\0"s, 3), "a\0 "s);
}

}  // namespace
}  // namespace util
