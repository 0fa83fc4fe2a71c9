#pragma once
// Facts about the running process that the portable code needs: its
// executable, its command line, and the "debugger output" stream.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full path of the running executable (/proc/self/exe, links resolved).
std::string ExecutablePath();

// Folder of the running executable, ending with '/'.
std::string ProgramFolder();

// The process's command line as main received it. Index 0 is the program,
// an index past the end gives the empty text (ParamStr semantics).
void SetCommandLine(int argc, char** argv);
void SetCommandLine(std::vector<std::string> args);
std::string ParamStr(int index);
int ParamCount();

// Debugger output: one line per call on standard error (OutputDebugStringA).
void OutputDebugString(std::string_view text);

// Maps an errno value to the I/O result codes the messages know
// (2 not found, 3 bad path, 4 too many open files, 5 access denied,
// 101 disk full; any other errno stays as it is).
int IoCodeFromErrno(int err);

// Name of the logged-on user (getpwuid(geteuid())), empty when unknown.
std::string LogonName();

}  // namespace platform
