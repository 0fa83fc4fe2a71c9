#pragma once
// Version information and file facts. No function here lets an error out:
// each ends with a fixed fallback.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace util {

// The fixed file information of a version resource (52 bytes).
struct VS_FIXEDFILEINFO {
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr std::array<const char*, 10> VersionInfoKeys = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};

// The fixed file information of a file's version resource, at most 52 bytes
// of it; all zero when the file has none (or is missing or unreadable).
void GetFixedFileInfo(const std::string& FileName, VS_FIXEDFILEINFO& Info);
// The four file-version numbers as "%d.%d.%d.%d", e.g. "1.2.3.4"; "0.0.0.0"
// for an all-zero record.
std::string FormatFileVersion(const VS_FIXEDFILEINFO& Info);
// FormatFileVersion of GetFixedFileInfo: "0.0.0.0" without version information.
std::string GetFileVersionString(const std::string& FileName);
// Path of the file mapped at an address of this process (the executable or a
// shared library); empty when the address lies in no mapped file.
std::string GetModulePathOfAddress(const void* Address);
// Local date and time as "yyyy-mm-dd hh:nn:ss"; empty for an impossible date.
std::string FormatFileDate(const std::tm& DateTime);
// Last-write time of a regular file as FormatFileDate text, with the DOS
// two-second resolution (an odd second shows the one before); "[<name>: not
// found]" for a missing file, a folder or a time outside 1980..2107.
std::string GetFileDateText(const std::string& FileName);
// The long form of a path: Linux has no short names, so the path itself.
std::string GetLongFileName(const std::string& FileName);
// The version strings: for each translation in stored order, CR LF, Indent,
// the translation key (e.g. 040704E4), a space and the language name, then
// for each of VersionInfoKeys present CR LF, Indent, "<key> = <value>", then
// CR LF. Also fills Info. Empty without a resource or a translation table.
std::string GetVersionStrings(const std::string& FileName, VS_FIXEDFILEINFO& Info,
                              const std::string& Indent);
// "<long name> <version> (<date text>):" CR LF, the version strings, CR LF.
std::string GetVersionInfoDump(const std::string& FileName);

}  // namespace util
