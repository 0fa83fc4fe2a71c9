#pragma once
// Reader of version resources: the VS_VERSIONINFO structure of Windows
// executables, found in a PE file's RT_VERSION resource or in an ELF file's
// section ".roriroz_version", which holds the same binary layout (the build
// puts the program's own version resource there).
//
// Files are outside input: every offset and length is checked against the
// data, any inconsistency means "no version resource", reads stay inside the
// buffer, and what is read is capped (a version resource is at most 64 KiB,
// its 16-bit length field cannot say more).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Name of the ELF section that carries a VS_VERSIONINFO structure.
inline constexpr std::string_view kVersionSectionName = ".roriroz_version";

// Byte-wise view and owned copy of a version resource.
using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// The version resource of a file (GetFileVersionInfoSize + GetFileVersionInfo):
// a copy of its VS_VERSIONINFO structure, trimmed to the root block's length.
// Nothing for a missing or unreadable file, a file that is neither PE nor ELF,
// a file without the resource, and any malformed one. Reads only the parts of
// the file it needs.
std::optional<Bytes> ReadVersionResource(const std::string& path);

// The same for a whole file held in memory (PE or ELF, told by its magic).
std::optional<Bytes> FindVersionResource(ByteView file);
// The same, taking the bytes for a PE file or for an ELF file whatever they begin with.
std::optional<Bytes> FindVersionResourceInPe(ByteView file);
std::optional<Bytes> FindVersionResourceInElf(ByteView file);

// Checks that data begins with a well-formed root block "VS_VERSION_INFO"
// and returns that block (the data cut to the root's length).
std::optional<Bytes> ParseVersionResource(ByteView data);

// One answer of QueryVersionValue: the value's bytes inside the resource and
// whether the block declares them as text (UTF-16LE).
struct VersionValue {
    ByteView bytes;
    bool text = false;
};

// VerQueryValue: looks up a sub-block and returns its value. The sub-block is
// a path of block keys separated by backslashes; "\" is the root block (its
// value is the fixed file information), "\VarFileInfo\Translation" the
// translation table, "StringFileInfo\040704E4\CompanyName" a string value.
// Keys compare without regard to ASCII letter case, as Windows does.
std::optional<VersionValue> QueryVersionValue(ByteView resource, std::string_view subBlock);

// A string value as UTF-8 text, up to its first zero character.
std::optional<std::string> QueryVersionText(ByteView resource, std::string_view subBlock);

// One entry of "\VarFileInfo\Translation".
struct VersionTranslation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};
// The translation table in its stored order; nothing when it is missing.
std::optional<std::vector<VersionTranslation>> QueryVersionTranslations(ByteView resource);

// UTF-16LE bytes to UTF-8 (a trailing odd byte is dropped; unpaired
// surrogates become U+FFFD).
std::string Utf16LeToUtf8(ByteView bytes);

// VerLanguageName: the English name of a Windows language identifier, e.g.
// 0x0407 "German (Germany)"; 0 is "Language Neutral", an identifier not in the
// table gives "Unknown language 0x1234".
std::string LanguageName(std::uint16_t language);

}  // namespace platform
