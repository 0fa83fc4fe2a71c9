#pragma once
// Text replacement with flags, substring searches, right-padding.
// Texts are byte strings; every byte value, 0 included, is an ordinary
// character. Positions are 1-based, 0 means "not found".
//
// Letter case is judged through UpperCaseTable: the upper-case image of every
// byte under the ANSI code page that was active when the table was built
// (platform::GetACP). The program builds it once at start-up; ReplaceText with
// IgnoreCase rebuilds it when the active code page has changed since, and a
// case-insensitive search before any build builds it on first use.
//
// The table is process-wide and rebuilt without locking: call the
// case-insensitive routines from one thread. PadRight and FindFrom touch no
// shared state.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

using ReplaceFlags = std::uint8_t;
inline constexpr ReplaceFlags ReplaceAll = 1;  // every occurrence, not only the first
inline constexpr ReplaceFlags IgnoreCase = 2;  // compare through UpperCaseTable
// Other bits of ReplaceFlags are ignored.

// Replaces the first occurrence of OldPattern in Text (every occurrence with
// ReplaceAll) by NewPattern. Occurrences are found left to right and never
// overlap. An empty OldPattern, or one longer than Text, leaves Text unchanged.
// With ReplaceAll and one-byte patterns every matching byte is overwritten with
// NewPattern's byte as it is (not case-mapped).
std::string ReplaceText(std::string_view Text, std::string_view OldPattern,
                        std::string_view NewPattern, ReplaceFlags Flags);

// The first occurrence of Placeholder, in any letter case, becomes Value.
std::string ReplacePlaceholder(std::string_view Placeholder, std::string_view Template,
                               std::string_view Value);

// Position of the first occurrence of Pattern that begins at or after Start
// (a Start below 1 counts as 1); 0 when there is none or when Pattern or Text
// is empty. Positions are 32-bit: of a text longer than 2^31 - 1 bytes only
// that many leading bytes are searched.
std::int32_t FindFrom(std::string_view Pattern, std::string_view Text, std::int32_t Start);
// As FindFrom, comparing the images of the bytes in the current UpperCaseTable.
// It does not look at the active code page itself.
std::int32_t FindFromIgnoreCase(std::string_view Pattern, std::string_view Text,
                                std::int32_t Start);

// Appends spaces up to Width bytes; a longer text is returned unchanged.
std::string PadRight(std::string_view Text, std::int32_t Width);

// The process-wide upper-case image of every byte under the code page that
// was active when it was built.
void BuildUpperCaseTable();
// The table; built first if it never was.
const std::array<unsigned char, 256>& UpperCaseTable();
// The code page of the last build; 0 before the first one.
std::uint32_t UpperCaseTableCodePage();

}  // namespace util
