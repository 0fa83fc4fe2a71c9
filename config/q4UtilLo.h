#pragma once
// String literals and blank trimming for the configuration library.
#include <cstdint>
#include <string>
#include <string_view>

namespace config {

std::string TrimBlanksLeft(std::string_view S);
std::string TrimBlanksRight(std::string_view S);
std::string TrimBlanks(std::string_view S);
void TrimBlanksInPlace(std::string& S);
std::string LeftPart(std::string_view S, std::int32_t Count);
std::string RestFrom(std::string_view S, std::int32_t Pos);
std::string DecimalText(std::int32_t N);
std::string ParseStringLiteral(std::string_view Text, bool& Ok);
std::string QuoteStringLiteral(std::string_view S);

}  // namespace config
