/*
 * Implements the helpers declared in q4UtilLo.h: blank trimming, 1-based substring helpers, a
 * 32-bit integer parser, and the decoder and encoder of string literals. ParseStringLiteral walks
 * the trimmed text with a position and an in-quotes flag. Outside quotes it skips spaces, opens
 * quoted runs and stops at a semicolon. It hands each # element to ReadCharCode, which converts
 * the code with ParseInt32 and sets where reading resumes. QuoteStringLiteral writes the reverse
 * form, putting control characters and quotes as # codes between quoted runs.
 */
#include "config/q4UtilLo.h"

#include <cstddef>
#include <limits>

namespace config {
namespace {

constexpr char kQuote = '\'';

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeftView(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string_view TrimRightView(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}

std::string_view TrimView(std::string_view s) {
    return TrimRightView(TrimLeftView(s));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the character code of the "#" element at position `hash` and appends its
// character. On return `pos` and `inQuotes` say where reading goes on (at the end
// of the text when a comment follows the code). False for a malformed code.
bool ReadCharCode(std::string_view text, std::size_t hash, std::string& result, std::size_t& pos,
                  bool& inQuotes) {
    const std::size_t rStart = hash + 1;
    // The code ends at the first quote (reading goes on inside quotes behind it)
    // or at the next "#" before such a quote (reading goes on at that "#").
    const std::size_t stop = text.find_first_of("#'", rStart);
    std::size_t rEnd = text.size();
    if (stop == std::string_view::npos) {
        pos = text.size();
        inQuotes = false;
    } else if (text[stop] == '#') {
        rEnd = stop;
        pos = stop;
        inQuotes = false;
    } else {
        rEnd = stop;
        pos = stop + 1;
        inQuotes = true;
    }
    // Example: for "#65'ab'" with hash 0, stop is the quote at 3, so r is "65", pos is 4 and
    // inQuotes is true; the caller appends 'A' here, then reads "ab" inside the quotes.
    std::string_view r = text.substr(rStart, rEnd - rStart);
    // A quote inside a trailing comment such as "#65 ; it's" ends the code region first, so this
    // check cuts r to "65 " and skips the rest.
    if (const std::size_t semi = r.find(';'); semi != std::string_view::npos) {
        r = r.substr(0, semi);
        pos = text.size();  // the rest is a comment
        inQuotes = false;
    }
    r = TrimView(r);
    std::int32_t code = 0;
    // TrimView already removed tabs, since ParseInt32 skips only spaces; the 0..255 check rejects
    // values like #256 or #-1.
    if (r.empty() || !ParseInt32(r, code) || code < 0 || code > 255) return false;
    result.push_back(static_cast<char>(static_cast<unsigned char>(code)));
    return true;
}

}  // namespace

std::string TrimBlanksLeft(std::string_view S) {
    return std::string(TrimLeftView(S));
}

std::string TrimBlanksRight(std::string_view S) {
    return std::string(TrimRightView(S));
}

std::string TrimBlanks(std::string_view S) {
    return std::string(TrimView(S));
}

void TrimBlanksInPlace(std::string& S) {
    const std::string_view kept = TrimView(S);
    // The offset of the kept part is taken before any erase, and the tail is erased first so that
    // this offset stays valid for the second erase.
    const auto first = static_cast<std::size_t>(kept.data() - S.data());
    S.erase(first + kept.size());
    S.erase(0, first);
}

std::string LeftPart(std::string_view S, std::int32_t Count) {
    if (Count <= 0) return {};
    return std::string(S.substr(0, static_cast<std::size_t>(Count)));
}

std::string RestFrom(std::string_view S, std::int32_t Pos) {
    if (Pos <= 1) return std::string(S);
    // Pos is 1-based: Pos 3 on "abcdef" gives first 2 and the result "cdef".
    const auto first = static_cast<std::size_t>(Pos) - 1;
    if (first >= S.size()) return {};
    return std::string(S.substr(first));
}

std::string DecimalText(std::int32_t N) {
    return std::to_string(N);
}

bool ParseInt32(std::string_view Text, std::int32_t& Value) {
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ') ++i;
    if (i == Text.size()) return false;

    bool hex = false;
    if (Text[i] == '$' || Text[i] == 'x' || Text[i] == 'X') {
        hex = true;
        i += 1;
    } else if (Text[i] == '0' && i + 1 < Text.size() &&
               (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (hex) {
        if (i == Text.size()) return false;
        std::int64_t v = 0;
        for (; i < Text.size(); ++i) {
            const int d = HexDigitValue(Text[i]);
            if (d < 0) return false;
            // Checking after each digit keeps v within int64, so "$80000000" is rejected without
            // overflow.
            v = v * 16 + d;
            if (v > kMax) return false;
        }
        Value = static_cast<std::int32_t>(v);
        return true;
    }

    bool negative = false;
    // A sign is only allowed for decimal text; "-$10" reaches the digit loop and fails at '$'.
    if (Text[i] == '+' || Text[i] == '-') {
        negative = Text[i] == '-';
        ++i;
    }
    if (i == Text.size()) return false;
    // The magnitude may reach 2^31 for a negative value.
    const std::int64_t limit = negative ? kMax + 1 : kMax;
    std::int64_t v = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > limit) return false;
    }
    // Negation happens in 64 bits, so "-2147483648" (magnitude kMax + 1) converts correctly, while
    // "2147483648" was already rejected by the limit.
    Value = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

std::string ParseStringLiteral(std::string_view Text, bool& Ok) {
    Ok = true;
    std::string result;
    const std::string_view text = TrimView(Text);
    std::size_t pos = 0;
    bool inQuotes = false;

    // Ok is part of the loop condition, so decoding stops at the first malformed element.
    while (Ok && pos < text.size()) {
        if (inQuotes) {
            // Take the run up to the next quote in one piece.
            const std::size_t quote = text.find(kQuote, pos);
            if (quote == std::string_view::npos) {
                result.append(text.substr(pos));  // not closed: runs to the end
                pos = text.size();
                break;
            }
            result.append(text.substr(pos, quote - pos));
            pos = quote + 1;
            // Two quotes in a row stand for one quote and keep the run open: 'it''s' decodes to
            // it's.
            if (pos < text.size() && text[pos] == kQuote) {
                result.push_back(kQuote);
                ++pos;
            } else {
                inQuotes = false;
            }
            continue;
        }
        switch (text[pos]) {
            case ' ':
                ++pos;
                break;
            case kQuote:
                ++pos;
                inQuotes = true;
                break;
            case ';':
                pos = text.size();
                break;
            case '#':
                // hash is passed by value, so ReadCharCode may overwrite pos through its reference
                // without losing the element's start.
                Ok = ReadCharCode(text, pos, result, pos, inQuotes);
                break;
            default:
                // Any other character outside quotes is malformed, including a tab between
                // elements, because only the space is skipped here.
                Ok = false;
                break;
        }
    }
    // A partly decoded result is dropped, so a malformed literal always yields the empty string.
    if (!Ok) result.clear();
    return result;
}

std::string QuoteStringLiteral(std::string_view S) {
    std::string result;
    result.reserve(S.size() + 2);
    bool open = false;
    for (const char c : S) {
        const auto code = static_cast<unsigned char>(c);
        // An open quoted run is closed before a # code: "a'b" becomes 'a'#39'b'.
        if (code < 32 || c == kQuote) {
            if (open) {
                result.push_back(kQuote);
                open = false;
            }
            result.push_back('#');
            result.append(DecimalText(code));
        } else {
            if (!open) {
                result.push_back(kQuote);
                open = true;
            }
            result.push_back(c);
        }
    }
    if (open) result.push_back(kQuote);
    // An empty S gives "''", which ParseStringLiteral reads back as an empty string with Ok true.
    if (result.empty()) result = "''";
    return result;
}

}  // namespace config
