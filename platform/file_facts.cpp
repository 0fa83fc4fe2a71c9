#include "platform/file_facts.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>

namespace platform {
namespace {

std::string_view NextField(std::string_view& line) {
    const auto begin = line.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(begin);
    const auto end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

bool ParseHex(std::string_view text, std::uintptr_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One line of a maps table: "start-end perms offset dev inode   path".
// The path of the mapping when it holds the address, else nothing.
std::optional<std::string> PathOfLine(std::string_view line, std::uintptr_t address) {
    const std::string_view range = NextField(line);
    const auto dash = range.find('-');
    std::uintptr_t start = 0, end = 0;
    if (dash == std::string_view::npos || !ParseHex(range.substr(0, dash), start) ||
        !ParseHex(range.substr(dash + 1), end) || address < start || address >= end)
        return std::nullopt;
    for (int i = 0; i < 4; ++i) NextField(line);  // perms, offset, device, inode
    const auto pathBegin = line.find_first_not_of(' ');
    if (pathBegin == std::string_view::npos) return std::string();
    const std::string_view path = line.substr(pathBegin);
    // Only files have a path; "[heap]", "[stack]", "[vdso]" and the like are not files.
    return path.front() == '/' ? std::string(path) : std::string();
}

}  // namespace

std::string MappedFilePathIn(std::string_view mapsTable, std::uintptr_t address) {
    while (!mapsTable.empty()) {
        const auto newline = mapsTable.find('\n');
        const std::string_view line = mapsTable.substr(0, newline);
        mapsTable.remove_prefix(newline == std::string_view::npos ? mapsTable.size() : newline + 1);
        if (auto path = PathOfLine(line, address)) return *path;
    }
    return {};
}

std::string MappedFilePath(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        if (auto path = PathOfLine(line, wanted)) return *path;
    }
    return {};
}

std::optional<std::tm> ToDosDateTime(const std::tm& local) {
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return std::nullopt;
    std::tm dos = local;
    dos.tm_sec -= dos.tm_sec % 2;  // two-second resolution
    return dos;
}

std::optional<std::tm> FileLastWriteTime(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;  // no such file name
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::tm local{};
    const std::time_t seconds = st.st_mtim.tv_sec;
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return ToDosDateTime(local);
}

}  // namespace platform
