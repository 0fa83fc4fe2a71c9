#pragma once
// Writer of version resources: the VS_VERSIONINFO structure of Windows
// executables, built from a plain description, and the small files that
// carry one (a C++ source that puts it into an ELF section; minimal PE and
// ELF files for tests). Used by the build-time generator and by the tests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace versionres {

using Bytes = std::vector<std::uint8_t>;
using Version = std::array<std::uint16_t, 4>;

// One StringFileInfo table: its translation and its string values in the
// order they are to be stored (UTF-8 text).
struct StringTable {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionInfo {
    Version fileVersion{};
    Version productVersion{};
    std::uint32_t fileFlagsMask = 0x3F;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;    // VOS_UNKNOWN: not a Windows executable
    std::uint32_t fileType = 1;  // VFT_APP
    std::uint32_t fileSubtype = 0;
    std::vector<StringTable> tables;
    // "\VarFileInfo\Translation" in stored order: language, code page.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

// The VS_VERSIONINFO structure, laid out as the Windows resource compilers
// do: 32-bit aligned blocks, string lengths in characters with the
// terminator, block lengths without trailing padding. Empty when a block
// would exceed the 16-bit length field.
Bytes Encode(const VersionInfo& info);

// "1.2.3.4" (one to four numbers up to 65535; missing ones are 0).
std::optional<Version> ParseVersion(std::string_view text);

// The description file: "Name = Value" lines (UTF-8), '#' comments, blank
// lines. "Translation = 040704E4" names the one translation; every other
// name is a string value, stored in file order. FileVersion and
// ProductVersion come from the version numbers and must not be given.
// On error returns nothing and sets error (to "line N: reason" for a bad line).
std::optional<VersionInfo> ParseDescription(std::string_view text, const Version& version,
                                            std::string& error);

// A C++ translation unit that places the bytes in an ELF section of the
// given name, kept by compiler and linker.
std::string SectionSource(const Bytes& blob, std::string_view section);

// UTF-8 to UTF-16LE bytes (invalid sequences become U+FFFD).
Bytes Utf8ToUtf16Le(std::string_view text);

// Minimal files that carry a version resource, for tests: a PE image (PE32
// or PE32+) with a resource section RT_VERSION / 1 / language, and an ELF
// file (32 or 64 bit, either byte order) with the section ".roriroz_version".
Bytes MinimalPe(const Bytes& blob, bool pe32Plus, std::uint16_t language = 0x0409);
Bytes MinimalElf(const Bytes& blob, bool elf64, bool bigEndian = false,
                 std::string_view section = ".roriroz_version");

}  // namespace versionres
