#pragma once
// The active "ANSI" code page and byte-wise letter casing under it.
//
// All program text is UTF-8 on Linux, so the active code page is 65001 and
// only ASCII letters have a case there: bytes 0x80-0xFF are parts of
// multi-byte sequences and are never changed. A built-in Windows-1252 table
// can be selected (tests, a Windows build) so that behaviour that depends on
// the code page can be exercised.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;
inline constexpr std::uint32_t kCodePageWindows1252 = 1252;

// Identifier of the active code page (GetACP).
std::uint32_t GetACP();

// Selects the active code page; only 65001 and 1252 are known. Any other value
// falls back to 65001. Meant for tests and for a port that reads the system's.
void SetActiveCodePage(std::uint32_t codePage);

// Upper- and lower-cases Length bytes in place under the active code page
// (CharUpperBuffA / CharLowerBuffA). Byte 0 is an ordinary byte.
void CharUpperBuff(char* buffer, std::size_t length);
void CharLowerBuff(char* buffer, std::size_t length);

// Whole-text casing under the active code page; used for configuration names
// and file-table entries.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// RAII helper for tests: selects a code page and restores the previous one.
class ScopedCodePage {
  public:
    explicit ScopedCodePage(std::uint32_t codePage) : previous_(GetACP()) {
        SetActiveCodePage(codePage);
    }
    ~ScopedCodePage() { SetActiveCodePage(previous_); }
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

  private:
    std::uint32_t previous_;
};

}  // namespace platform
