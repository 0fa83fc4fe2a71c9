#pragma once
// Facts about files that the version report shows: which file is mapped at
// an address of this process, and when a file was last written.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Path of the file mapped at an address of this process (GetMappedFileName),
// taken from /proc/self/maps; empty when the address lies in no file mapping
// (anonymous memory, the stack, the vDSO) or the table cannot be read.
std::string MappedFilePath(const void* address);

// The same lookup in a given maps table (the format of /proc/<pid>/maps).
std::string MappedFilePathIn(std::string_view mapsTable, std::uintptr_t address);

// Last-write time of a regular file in local time, held to what a DOS
// date-time can say: seconds rounded down to even, years 1980 to 2107.
// Nothing for a missing path, a folder or other non-regular file, and a
// time outside that range.
std::optional<std::tm> FileLastWriteTime(const std::string& path);

// The DOS date-time rules applied to a local time.
std::optional<std::tm> ToDosDateTime(const std::tm& local);

}  // namespace platform
