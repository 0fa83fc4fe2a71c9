#pragma once
// Text replacement with flags, substring searches, right-padding.
// Texts are byte strings; positions are 1-based, 0 means "not found".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

using ReplaceFlags = std::uint8_t;
inline constexpr ReplaceFlags ReplaceAll = 1;  // every occurrence, not only the first
inline constexpr ReplaceFlags IgnoreCase = 2;  // compare through UpperCaseTable

std::string ReplaceText(std::string_view Text, std::string_view OldPattern,
                        std::string_view NewPattern, ReplaceFlags Flags);

// The first occurrence of Placeholder, in any letter case, becomes Value.
std::string ReplacePlaceholder(std::string_view Placeholder, std::string_view Template,
                               std::string_view Value);

std::int32_t FindFrom(std::string_view Pattern, std::string_view Text, std::int32_t Start);
std::int32_t FindFromIgnoreCase(std::string_view Pattern, std::string_view Text,
                                std::int32_t Start);

// Appends spaces up to Width bytes; a longer text is returned unchanged.
std::string PadRight(std::string_view Text, std::int32_t Width);

// The process-wide upper-case image of every byte under the code page that
// was active when it was built.
void BuildUpperCaseTable();
const std::array<unsigned char, 256>& UpperCaseTable();
std::uint32_t UpperCaseTableCodePage();

}  // namespace util
