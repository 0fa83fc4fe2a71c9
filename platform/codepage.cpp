/*
 * Keeps one process-wide active code page and cases bytes in place through four 256-entry tables
 * built at compile time, one per casing rule. The code page is UTF-8 unless Windows-1252 is
 * selected. CharUpperBuff and CharLowerBuff read the code page at each call and choose the 1252
 * table or the ASCII table. AnsiUpperCase and AnsiLowerCase copy the text and case the copy that
 * way. A change of code page affects only calls made after it; the relaxed atomic orders no other
 * memory.
 */
#include "platform/codepage.h"

#include <array>
#include <atomic>

namespace platform {
namespace {

// One process-wide value, as the system's code page is.
std::atomic<std::uint32_t> g_activeCodePage{kCodePageUtf8};

constexpr unsigned char Upper1252(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 0x20);
    switch (b) {
        case 0x9A:
            return 0x8A;  // š -> Š
        case 0x9C:
            return 0x8C;  // œ -> Œ
        case 0x9E:
            return 0x8E;  // ž -> Ž
        case 0xFF:
            return 0x9F;  // ÿ -> Ÿ
        default:
            break;
    }
    // à..þ -> À..Þ, except ÷ (0xF7), which is no letter.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<unsigned char>(b - 0x20);
    return b;
}

constexpr unsigned char Lower1252(unsigned char b) {
    if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
    switch (b) {
        case 0x8A:
            return 0x9A;
        case 0x8C:
            return 0x9C;
        case 0x8E:
            return 0x9E;
        case 0x9F:
            return 0xFF;
        default:
            break;
    }
    // Mirror of Upper1252: 0xC0..0xDE go up by 0x20 except 0xD7, so 0xC0 becomes 0xE0 and
    // Upper1252 maps it back.
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<unsigned char>(b + 0x20);
    return b;
}

constexpr unsigned char UpperAscii(unsigned char b) {
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 0x20) : b;
}
constexpr unsigned char LowerAscii(unsigned char b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 0x20) : b;
}

using Table = std::array<unsigned char, 256>;

// F is fixed at compile time, so each table entry t[i] is just F(i) for every byte value 0..255.
template <unsigned char (*F)(unsigned char)>
constexpr Table MakeTable() {
    Table t{};
    for (int i = 0; i < 256; ++i) t[i] = F(static_cast<unsigned char>(i));
    return t;
}

constexpr Table kUpper1252 = MakeTable<Upper1252>();
constexpr Table kLower1252 = MakeTable<Lower1252>();
constexpr Table kUpperAscii = MakeTable<UpperAscii>();
constexpr Table kLowerAscii = MakeTable<LowerAscii>();

void Apply(const Table& table, char* buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // The cast to unsigned char keeps the index in 0..255 where char is signed; byte 0xC0
        // would otherwise index at -64.
        buffer[i] = static_cast<char>(table[static_cast<unsigned char>(buffer[i])]);
    }
}

}  // namespace

std::uint32_t GetACP() {
    return g_activeCodePage.load(std::memory_order_relaxed);
}

void SetActiveCodePage(std::uint32_t codePage) {
    // Any value other than 1252 is stored as 65001, so SetActiveCodePage(437) leaves GetACP()
    // returning 65001.
    g_activeCodePage.store(codePage == kCodePageWindows1252 ? kCodePageWindows1252 : kCodePageUtf8,
                           std::memory_order_relaxed);
}

void CharUpperBuff(char* buffer, std::size_t length) {
    // The code page is read once per call, so a whole buffer is cased with one table even if
    // another thread switches it meanwhile.
    Apply(GetACP() == kCodePageWindows1252 ? kUpper1252 : kUpperAscii, buffer, length);
}

void CharLowerBuff(char* buffer, std::size_t length) {
    Apply(GetACP() == kCodePageWindows1252 ? kLower1252 : kLowerAscii, buffer, length);
}

std::string AnsiUpperCase(std::string_view text) {
    std::string result(text);
    CharUpperBuff(result.data(), result.size());
    return result;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string result(text);
    CharLowerBuff(result.data(), result.size());
    return result;
}

}  // namespace platform
