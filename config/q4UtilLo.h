#pragma once
// String literals and blank trimming for the configuration library.
//
// Strings are byte strings with a counted length; every byte value, NUL
// included, is an ordinary character. A "blank" here is only the space (32)
// or the tab (9); other control characters are never trimmed.
//
// The written form of a string value (a string literal) is a run of
//   'quoted text'   two quotes in a row inside stand for one quote,
//   #code           one character by its code 0..255 (decimal, or hex
//                   with a leading $, x, X, 0x or 0X),
//   blanks          separators between elements,
//   ; comment       ends the literal.
// A quoted text that is not closed runs to the end of the text.
#include <cstdint>
#include <string>
#include <string_view>

namespace config {

std::string TrimBlanksLeft(std::string_view S);
std::string TrimBlanksRight(std::string_view S);
std::string TrimBlanks(std::string_view S);
void TrimBlanksInPlace(std::string& S);

// The first Count characters (all of S when it is shorter; empty for Count <= 0).
std::string LeftPart(std::string_view S, std::int32_t Count);
// The characters from the 1-based position Pos to the end (all of S for Pos <= 1,
// empty when Pos lies behind the end).
std::string RestFrom(std::string_view S, std::int32_t Pos);
// Decimal digits, with a leading minus sign for negative values.
std::string DecimalText(std::int32_t N);

// Decodes a string literal. Ok tells whether the literal was well made; when it
// is false the result is empty.
std::string ParseStringLiteral(std::string_view Text, bool& Ok);
// The written form of S; ParseStringLiteral reads it back as S, for every S.
std::string QuoteStringLiteral(std::string_view S);

// The integer conversion used for character codes: optional leading spaces,
// then an optional sign and decimal digits, or a $, x, X, 0x or 0X prefix and
// hexadecimal digits; nothing may follow. False on any malformed text or when
// the value does not fit a signed 32-bit integer.
bool ParseInt32(std::string_view Text, std::int32_t& Value);

}  // namespace config
