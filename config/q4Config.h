#pragma once
// q4Config: named settings from plain-text configuration files.
//
// The library reads all of its files once, when the program starts, and keeps
// every assignment as a variable (a name with the raw text of its value). The
// program requests values by name, as a string literal or as a boolean; every
// request can be recorded in a request file that serves as the skeleton of a
// configuration file. Problems are reported as numbered German messages;
// fatal ones are only recorded, and CloseConfig stops the program once the
// program has read its settings.
//
// The library keeps one set of state for the whole process and is meant for
// the program's main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// Shows one message to the user: caption and text. The caller decides how
// (an error box, modal and on top, or standard error without a display). It
// may be called from the exit hook, after main has returned.
using MessageBoxFunction = std::function<void(const std::string& caption, const std::string& text)>;

// Ends the program after a fatal configuration error; receives the exit code.
using FatalStopHandler = std::function<void(int exitCode)>;

// What a FatalStopHandler of a windowed program may throw, so that the window
// can unwind, let its logger write its stop line and end with exitCode.
struct FatalConfigStop {
    int exitCode;
};

// The exit code with which a fatal configuration error ends the program.
inline constexpr int kFatalExitCode = 1;

// ---------------------------------------------------------------- start-up

// The library's start: the program's main calls it first of all modules.
// A non-console process gets its standard output sent to /dev/null; the exit
// hook is registered with std::atexit (once per process); then the
// configuration of the running executable is read (InitConfig).
void StartConfigLibrary(bool consoleProcess, MessageBoxFunction showMessageBox);

// Where messages go: standard output for a console process, else the given
// function (standard error when it is empty). StartConfigLibrary calls it;
// tests use it on its own to record the messages.
void SetMessageOutput(bool consoleProcess, MessageBoxFunction showMessageBox);

// Replaces what CloseConfig does after a fatal error; an empty handler
// restores the default, which calls std::exit(exitCode).
void SetFatalStopHandler(FatalStopHandler handler);

// Reads the configuration of the program at ProgramPath. Does nothing unless
// the library is closed (before the start and after CloseConfig), so a
// CloseConfig followed by InitConfig starts afresh.
void InitConfig(std::string_view ProgramPath);

// ---------------------------------------------------------------- requests

// The decoded string literal of Name, or Default when Name is not defined.
// A malformed literal is a fatal error and yields the empty string.
std::string GetConfigStr(std::string_view Name, std::string_view Default);

// TRUE or FALSE in any letter case; Default when Name is not defined. Any
// other value is a fatal error and yields Default.
bool GetConfigBool(std::string_view Name, bool Default);

// Writes a section heading into the request file (when it is on).
void ConfigSection(std::string_view Title);

// " <file>" for the file of the last definition of the variable found by the
// last request (lower case), or "" when that request found nothing valid.
std::string ConfigSourceText();

// Checks and closes the configuration; after a fatal error shows message 99
// and stops the program through the fatal-stop handler. A second call does
// nothing.
void CloseConfig();

// Run when the program ends: closes the configuration if the program did not.
// After a fatal error the process then ends with kFatalExitCode.
void ConfigExitHook();

// ---------------------------------------------------------------- messages

// Builds message Number with Text and shows it (and copies it into the
// request file when that is on). Does not touch the fatal flag.
void ConfigError(int Number, std::string_view Text);

// The message as shown (Prefix "") or as copied into the request file
// (Prefix ";***"), from the library's current state.
std::string BuildConfigMessage(int Number, std::string_view Text, std::string_view Prefix);

// Platform texts for the I/O result codes that message 21 names.
struct TErrorRec {
    int Code;
    const char* Msg;
};
extern const std::array<TErrorRec, 7> ErrorTable;

// The text of an I/O result code: the table's, else "E/A-Fehler <code>".
std::string IoErrorText(int Code);

// ---------------------------------------------------------------- store

// One variable. The store keeps its records in a vector in list order, with
// the sentinel (Name " ") first, so no link field is needed.
struct VarTyp {
    std::string Name;  // upper-cased
    bool Requested = false;
    std::string Value;        // the value text as read
    std::int32_t Source = 0;  // 1 main file, 100 + i list file i, 200 + i include i
};

inline constexpr int kMaxConfigFiles = 10;
inline constexpr int kMaxIncludes = 20;

// A configuration file is read up to this many bytes; a longer one (or a
// device that never ends) is reported as an I/O error and the rest skipped.
inline constexpr std::size_t kMaxConfigFileBytes = 16u * 1024u * 1024u;

// Read-only view of the library's state, for tests and diagnostics.
struct ConfigStateView {
    bool Closed = true;
    bool ConfigOk = true;
    bool Verbose = false;
    bool RequestOn = false;
    bool Found = false;
    bool ListExists = false;
    std::int32_t VarCount = 0;
    std::vector<VarTyp> Vars;  // without the sentinel, in list order
    std::array<std::string, kMaxConfigFiles + 1> tCfgFiles;
    std::array<std::string, kMaxIncludes + 1> tCfgIncludes;
    int FileCount = 0;
    int IncludeCount = 0;
    std::int32_t CursorIndex = 0;      // 0: no cursor
    std::int32_t LastLookupSteps = 0;  // forward steps of the last cursor search
    std::string ProgramPath;
    std::string CurrentFile;
    std::string RequestFileName;
};
ConfigStateView InspectConfigState();

// The request file's name for a program: its extension replaced by ".Req".
std::string RequestFileNameFor(std::string_view ProgramPath);

}  // namespace config
