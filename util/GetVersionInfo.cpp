// Version information and file facts for the window title and the log start
// banner. Every operation catches all failures and ends with its fallback.
#include "util/GetVersionInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/file_facts.h"
#include "platform/version_resource.h"

namespace util {
namespace {

// Copies the root block's value (the fixed file information), at most 52 bytes.
void CopyFixedFileInfo(const platform::Bytes& resource, VS_FIXEDFILEINFO& Info) {
    // The key "\\" names the root block. Without a root value, Info keeps what the caller set,
    // which is all zeros in this file. A shorter value fills only the leading fields.
    const auto root = platform::QueryVersionValue(resource, "\\");
    if (!root) return;
    std::memcpy(&Info, root->bytes.data(), std::min(root->bytes.size(), sizeof Info));
}

// For example, ("a.exe", "not found") gives "[a.exe: not found]".
std::string NotFoundText(const std::string& FileName, const char* reason) {
    return "[" + FileName + ": " + reason + "]";
}

}  // namespace

void GetFixedFileInfo(const std::string& FileName, VS_FIXEDFILEINFO& Info) {
    // Info is zeroed first, so a file without a resource, or a throw, leaves zeros or the part
    // already copied.
    Info = VS_FIXEDFILEINFO{};
    try {
        const auto resource = platform::ReadVersionResource(FileName);
        if (resource) CopyFixedFileInfo(*resource, Info);
    } catch (...) {
        // Info keeps what was copied.
    }
}

std::string FormatFileVersion(const VS_FIXEDFILEINFO& Info) {
    try {
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", Info.dwFileVersionMS >> 16,
                      Info.dwFileVersionMS & 0xFFFF, Info.dwFileVersionLS >> 16,
                      Info.dwFileVersionLS & 0xFFFF);
        return text;
    } catch (...) {
        return {};
    }
}

std::string GetFileVersionString(const std::string& FileName) {
    VS_FIXEDFILEINFO info{};
    GetFixedFileInfo(FileName, info);
    return FormatFileVersion(info);
}

std::string GetModulePathOfAddress(const void* Address) {
    try {
        return platform::MappedFilePath(Address);
    } catch (...) {
        return {};
    }
}

std::string FormatFileDate(const std::tm& DateTime) {
    try {
        const int year = DateTime.tm_year + 1900;
        // Fields outside their calendar ranges give an empty string. Keeping the year to four
        // digits keeps the text within the 32-byte buffer. tm_sec may be 60 for a leap second, and
        // the day is not checked against the month.
        if (year < 0 || year > 9999 || DateTime.tm_mon < 0 || DateTime.tm_mon > 11 ||
            DateTime.tm_mday < 1 || DateTime.tm_mday > 31 || DateTime.tm_hour < 0 ||
            DateTime.tm_hour > 23 || DateTime.tm_min < 0 || DateTime.tm_min > 59 ||
            DateTime.tm_sec < 0 || DateTime.tm_sec > 60)
            return {};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, DateTime.tm_mon + 1,
                      DateTime.tm_mday, DateTime.tm_hour, DateTime.tm_min, DateTime.tm_sec);
        return text;
    } catch (...) {
        return {};
    }
}

std::string GetFileDateText(const std::string& FileName) {
    try {
        // An empty result means the file has no write time; it is shown as "[name: not found]".
        const auto written = platform::FileLastWriteTime(FileName);
        if (!written) return NotFoundText(FileName, "not found");
        return FormatFileDate(*written);
    } catch (const std::exception& e) {
        // Building the message can throw as well, so a nested try falls back to an empty string.
        try {
            return NotFoundText(FileName, e.what());
        } catch (...) {
            return {};
        }
    } catch (...) {
        try {
            return NotFoundText(FileName, "unknown error");
        } catch (...) {
            return {};
        }
    }
}

std::string GetLongFileName(const std::string& FileName) {
    // Linux has no short names: every path is already in its long form.
    try {
        return FileName;
    } catch (...) {
        return {};
    }
}

std::string GetVersionStrings(const std::string& FileName, VS_FIXEDFILEINFO& Info,
                              const std::string& Indent) {
    // When there is no resource, the result is empty and Info stays zero. When there are no
    // translations, Info is filled but the result is still empty.
    Info = VS_FIXEDFILEINFO{};
    std::string strings;
    try {
        const auto resource = platform::ReadVersionResource(FileName);
        if (!resource) return strings;
        CopyFixedFileInfo(*resource, Info);
        const auto translations = platform::QueryVersionTranslations(*resource);
        if (!translations) return strings;
        for (const auto& t : *translations) {
            char key[16];
            // For example, language 0x0407 with code page 0x04E4 gives "040704E4", the key of that
            // string table.
            std::snprintf(key, sizeof key, "%04X%04X", static_cast<unsigned>(t.language),
                          static_cast<unsigned>(t.codePage));
            strings += "\r\n" + Indent + key + " " + platform::LanguageName(t.language);
            // Names are tried in VersionInfoKeys order, and names the table lacks are skipped.
            // Each table ends with a blank line.
            for (const char* name : VersionInfoKeys) {
                const auto value = platform::QueryVersionText(
                    *resource, std::string("StringFileInfo\\") + key + "\\" + name);
                if (value) strings += "\r\n" + Indent + name + " = " + *value;
            }
            strings += "\r\n";
        }
    } catch (...) {
        // The version strings keep what was appended so far.
    }
    return strings;
}

std::string GetVersionInfoDump(const std::string& FileName) {
    try {
        const std::string longName = GetLongFileName(FileName);
        VS_FIXEDFILEINFO info{};
        const std::string strings = GetVersionStrings(longName, info, "");
        return longName + " " + FormatFileVersion(info) + " (" + GetFileDateText(longName) +
               "):\r\n" + strings + "\r\n";
    } catch (...) {
        return {};
    }
}

}  // namespace util
