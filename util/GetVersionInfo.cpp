// Stand-in until the version-resource reader lands: every file has no
// version resource.
#include "util/GetVersionInfo.h"

#include <cstdio>
#include <cstring>

namespace util {

void GetFixedFileInfo(const std::string&, VS_FIXEDFILEINFO& Info) { std::memset(&Info, 0, sizeof Info); }

std::string FormatFileVersion(const VS_FIXEDFILEINFO& Info) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", Info.dwFileVersionMS >> 16,
                  Info.dwFileVersionMS & 0xFFFF, Info.dwFileVersionLS >> 16,
                  Info.dwFileVersionLS & 0xFFFF);
    return buf;
}

std::string GetFileVersionString(const std::string& FileName) {
    VS_FIXEDFILEINFO info{};
    GetFixedFileInfo(FileName, info);
    return FormatFileVersion(info);
}

std::string GetModulePathOfAddress(const void*) { return {}; }
std::string FormatFileDate(const std::tm&) { return {}; }
std::string GetFileDateText(const std::string& FileName) { return "[" + FileName + ": not found]"; }
std::string GetLongFileName(const std::string& FileName) { return FileName; }
std::string GetVersionStrings(const std::string&, VS_FIXEDFILEINFO& Info, const std::string&) {
    std::memset(&Info, 0, sizeof Info);
    return {};
}
std::string GetVersionInfoDump(const std::string& FileName) {
    return FileName + " 0.0.0.0 (" + GetFileDateText(FileName) + "):\r\n\r\n";
}

}  // namespace util
