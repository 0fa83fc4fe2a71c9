/*
 * Tests the text helpers that the configuration code builds on: trimming of blanks, clamped prefix
 * and suffix extraction, decimal formatting, 32-bit integer parsing in decimal and hex forms, and
 * a literal syntax of quoted runs and #code characters. Literal parsing and quoting are checked
 * row by row and also as a pair, so that whatever QuoteStringLiteral writes, ParseStringLiteral
 * reads back to the same bytes. Table-driven tests attach the input through SCOPED_TRACE so a
 * failing row can be found.
 */
#include "config/q4UtilLo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace config {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------- trimming

struct TrimCase {
    // One row checks all four trim functions: the input, then the expected left, right and
    // two-sided results.
    std::string in;
    std::string left;
    std::string right;
    std::string both;
};

// Only space and tab count as blanks, so vertical tab, CR, LF and NUL survive at either edge, as
// the last rows show.
TEST(TrimBlanks, RemovesOnlyBlanksAndTabs) {
    const std::vector<TrimCase> cases = {
        {"", "", "", ""},
        {" \t ", "", "", ""},
        {"abc", "abc", "abc", "abc"},
        {" \t a b \t ", "a b \t ", " \t a b", "a b"},
        // Other control characters (CR, LF, NUL, vertical tab) are text and stay.
        {"\r a \n", "\r a \n", "\r a \n", "\r a \n"},
        {" \0x\0 "s, "\0x\0 "s, " \0x\0"s, "\0x\0"s},
        {"\t\va\v\t", "\va\v\t", "\t\va\v", "\va\v"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes NUL and control bytes, so the failing row stays readable in the
        // trace.
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(TrimBlanksLeft(c.in), c.left);
        EXPECT_EQ(TrimBlanksRight(c.in), c.right);
        EXPECT_EQ(TrimBlanks(c.in), c.both);
        // The row is const, so the in-place variant works on a copy; its result must match
        // TrimBlanks.
        std::string inPlace = c.in;
        TrimBlanksInPlace(inPlace);
        EXPECT_EQ(inPlace, c.both);
    }
}

// ---------------------------------------------------------------- small helpers

TEST(LeftPartRestFrom, ClampToTheText) {
    // LeftPart returns the first n bytes, capped at the text length; a zero or negative count
    // gives empty, and an embedded NUL counts as an ordinary byte (the s suffix keeps it in the
    // literal).
    EXPECT_EQ(LeftPart("abcdef", 3), "abc");
    EXPECT_EQ(LeftPart("abc", 10), "abc");
    EXPECT_EQ(LeftPart("abc", 0), "");
    EXPECT_EQ(LeftPart("abc", -5), "");
    EXPECT_EQ(LeftPart("a\0b"s, 3), "a\0b"s);

    // RestFrom counts positions from 1, so position 3 of "abcdef" starts at 'c'; position 0 or
    // below acts like 1, and any position past the end, the largest int32 included, gives empty.
    EXPECT_EQ(RestFrom("abcdef", 3), "cdef");
    EXPECT_EQ(RestFrom("abc", 1), "abc");
    EXPECT_EQ(RestFrom("abc", 3), "c");
    EXPECT_EQ(RestFrom("abc", 4), "");
    EXPECT_EQ(RestFrom("abc", std::numeric_limits<std::int32_t>::max()), "");
    EXPECT_EQ(RestFrom("abc", 0), "abc");
    EXPECT_EQ(RestFrom("abc", -7), "abc");
}

TEST(DecimalText, WholeRange) {
    // The int32 minimum is the one value whose magnitude has no positive int32 counterpart.
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(39), "39");
    EXPECT_EQ(DecimalText(-1), "-1");
    EXPECT_EQ(DecimalText(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(DecimalText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

// ---------------------------------------------------------------- integer conversion

TEST(ParseInt32, AcceptsDecimalAndHexForms) {
    // The expected value is only compared when ok is true.
    struct Case {
        std::string text;
        bool ok;
        std::int32_t value;
    };
    // Hex is marked by $, x, X, 0x or 0X; a sign is allowed only on decimal text; only spaces may
    // lead and nothing may trail; the range is exactly int32, so $80000000 fails rather than
    // wrapping to a negative value.
    const std::vector<Case> cases = {
        {"65", true, 65},
        {"+65", true, 65},
        {"-1", true, -1},
        {"-0", true, 0},
        {"0065", true, 65},
        {"  65", true, 65},  // leading spaces are allowed ...
        {"65 ", false, 0},   // ... trailing ones are not
        {"$41", true, 0x41},
        {"x41", true, 0x41},
        {"X41", true, 0x41},
        {"0x41", true, 0x41},
        {"0X41", true, 0x41},
        {"$fF", true, 255},
        {"0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"$7FFFFFFF", true, 2147483647},
        // Conversion errors.
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"+$41", false, 0},  // no sign before a hex prefix
        {"-0x1", false, 0},
        {"$4G", false, 0},
        {"6 5", false, 0},
        {"65a", false, 0},
        {"\t65", false, 0},  // only spaces lead
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$80000000", false, 0},
        {"$FFFFFFFFF", false, 0},
        {"00x41", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // v starts at a non-zero value; failing rows do not check v, so the test does not fix
        // whether a failed parse writes it.
        std::int32_t v = 12345;
        EXPECT_EQ(ParseInt32(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// ---------------------------------------------------------------- literals

struct LiteralCase {
    // For malformed rows the expected result is always empty, so a failed parse must return no
    // partial text.
    std::string text;
    std::string result;
    bool ok;
};

// gtest finds this PrintTo by argument lookup and uses it to show a parameter as just its escaped
// input.
void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class ParseStringLiteralTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(ParseStringLiteralTest, Decodes) {
    const auto& c = GetParam();
    // ok starts opposite to the expected flag, so the check fails if ParseStringLiteral leaves it
    // unassigned.
    bool ok = !c.ok;
    EXPECT_EQ(ParseStringLiteral(c.text, ok), c.result);
    EXPECT_EQ(ok, c.ok);
}

// A literal is quoted runs with '' for a quote, #n codes and blanks between tokens; ';' outside
// quotes ends it; a missing closing quote runs to the end; empty or blank input yields empty text.
// For example "#65'b'#67" gives byte 65, 'b', byte 67, that is "AbC".
INSTANTIATE_TEST_SUITE_P(
    WellFormed, ParseStringLiteralTest,
    testing::Values(LiteralCase{"'It''s'", "It's", true}, LiteralCase{"#65#66", "AB", true},
                    LiteralCase{"#$41", "A", true}, LiteralCase{"#x41", "A", true},
                    LiteralCase{"#X41", "A", true}, LiteralCase{"#0x41", "A", true},
                    LiteralCase{"#0X41", "A", true}, LiteralCase{"# 65 ", "A", true},
                    LiteralCase{"#+65", "A", true}, LiteralCase{"#\t65\t'b'", "Ab", true},
                    LiteralCase{"'a' 'b'", "ab", true}, LiteralCase{"'a''b'", "a'b", true},
                    LiteralCase{"'a' ; comment 'b'", "a", true},
                    LiteralCase{"#65 ; 'x'", "A", true}, LiteralCase{"#65;#66", "A", true},
                    LiteralCase{"#65 #66", "AB", true}, LiteralCase{"#65'b'#67", "AbC", true},
                    LiteralCase{"'abc", "abc", true}, LiteralCase{"'", "", true},
                    LiteralCase{"'a'''", "a'", true}, LiteralCase{"''''", "'", true},
                    LiteralCase{"''", "", true}, LiteralCase{"", "", true},
                    LiteralCase{" \t ", "", true}, LiteralCase{"; only a comment", "", true},
                    LiteralCase{" \t'a'\t ", "a", true},
                    // Inside quotes everything is text, blanks at the edges included.
                    LiteralCase{"' a;#\t\r\n '", " a;#\t\r\n ", true},
                    LiteralCase{"#0", "\0"s, true}, LiteralCase{"#$00'x'", "\0x"s, true},
                    LiteralCase{"#255", "\xFF", true}, LiteralCase{"#-0", "\0"s, true},
                    LiteralCase{"'\xC4\xE4'", "\xC4\xE4", true}));

// Rejected: unquoted text, a # without a number, codes outside 0..255 in any notation, two numbers
// split only by a blank, a tab between quoted runs, and double quotes; "'ok' #999" shows that a
// valid leading part is discarded too.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ParseStringLiteralTest,
    testing::Values(LiteralCase{"abc", "", false}, LiteralCase{"'a'\t'b'", "", false},
                    LiteralCase{"'a'b", "", false}, LiteralCase{"'a' 1", "", false},
                    LiteralCase{"#", "", false}, LiteralCase{"# ", "", false},
                    LiteralCase{"#;", "", false}, LiteralCase{"#'a'", "", false},
                    LiteralCase{"#65#", "", false}, LiteralCase{"#256", "", false},
                    LiteralCase{"#-1", "", false}, LiteralCase{"#13 10", "", false},
                    LiteralCase{"#65 x", "", false}, LiteralCase{"#$100", "", false},
                    LiteralCase{"#4294967361", "", false}, LiteralCase{"#+$41", "", false},
                    LiteralCase{"'ok' #999", "", false}, LiteralCase{"\"a\"", "", false}));

// Printable runs go inside single quotes, while control bytes and the quote itself are written as
// #code outside them, so "It's \r\nme" becomes 'It'#39's '#13#10'me'. Bytes 0x7F and above stay
// quoted, text made only of codes has no quotes, and empty text needs '' to be visible at all.
TEST(QuoteStringLiteral, WritesControlsAndQuotesAsCodes) {
    EXPECT_EQ(QuoteStringLiteral("It's \r\nme"), "'It'#39's '#13#10'me'");
    EXPECT_EQ(QuoteStringLiteral(""), "''");
    EXPECT_EQ(QuoteStringLiteral("  a  "), "'  a  '");
    EXPECT_EQ(QuoteStringLiteral("\tX"), "#9'X'");
    EXPECT_EQ(QuoteStringLiteral("'"), "#39");
    EXPECT_EQ(QuoteStringLiteral("\0"s), "#0");
    EXPECT_EQ(QuoteStringLiteral("\x7F\x80\xFF"), "'\x7F\x80\xFF'");
}

// The written form goes into every failure message because s may hold unprintable bytes.
void ExpectRoundTrip(const std::string& s) {
    const std::string written = QuoteStringLiteral(s);
    bool ok = false;
    EXPECT_EQ(ParseStringLiteral(written, ok), s) << "written form: " << written;
    EXPECT_TRUE(ok) << "written form: " << written;
}

// Each byte is tried alone, padded with spaces (which quoting must keep at the edges) and next to
// a quote; then all 256 bytes ascending and descending in one literal.
TEST(StringLiteralRoundTrip, EveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        ExpectRoundTrip(one);
        ExpectRoundTrip(" " + one + " ");
        ExpectRoundTrip(one + one + "'" + one);
        all.push_back(static_cast<char>(b));
    }
    ExpectRoundTrip(all);
    ExpectRoundTrip(std::string(all.rbegin(), all.rend()));
}

// The alphabet holds the bytes that mean something to the literal syntax, plus one letter; the s
// suffix keeps its NUL. The fixed seed gives the same 2000 texts of length 0 to 24 on every run.
TEST(StringLiteralRoundTrip, RandomTextsOverAnAlphabetOfTrickyBytes) {
    const std::string alphabet = "'#; \t\r\n\0\xFF"s + "a";
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<std::size_t> len(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 2000; ++i) {
        // The text is sized with placeholders first, then each byte is replaced by a random
        // alphabet member.
        std::string s(len(gen), ' ');
        for (char& c : s) c = alphabet[pick(gen)];
        ExpectRoundTrip(s);
    }
}

}  // namespace
}  // namespace config
