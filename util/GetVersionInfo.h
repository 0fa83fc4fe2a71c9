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

void GetFixedFileInfo(const std::string& FileName, VS_FIXEDFILEINFO& Info);
std::string FormatFileVersion(const VS_FIXEDFILEINFO& Info);
std::string GetFileVersionString(const std::string& FileName);
std::string GetModulePathOfAddress(const void* Address);
// Local date and time as "yyyy-mm-dd hh:nn:ss".
std::string FormatFileDate(const std::tm& DateTime);
std::string GetFileDateText(const std::string& FileName);
std::string GetLongFileName(const std::string& FileName);
std::string GetVersionStrings(const std::string& FileName, VS_FIXEDFILEINFO& Info,
                              const std::string& Indent);
std::string GetVersionInfoDump(const std::string& FileName);

}  // namespace util
