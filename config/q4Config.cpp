/*
 * Reads a line-based NAME := value configuration into one process-wide state and serves typed
 * lookups from it. InitConfig reads the main .cfg file, named after the program and tried first in
 * the working directory, then beside the program. It then reads the files named in its CONFIGFILE
 * entry and every CONFIGINCLUDE file, and sorts all variables by name once reading is done.
 * GetConfigStr and GetConfigBool find names by a cursor walk over that sorted list, mark them
 * requested and, when ConfigRequestFile is TRUE, echo each lookup with its default and source into
 * a .Req file. Errors go through ConfigError, and a cleared ConfigOk makes CloseConfig stop the
 * process, whether it is called directly or from the exit hook.
 */
#include "config/q4Config.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <utility>

#include "config/q4UtilLo.h"
#include "platform/codepage.h"
#include "platform/process.h"

namespace config {

// Codes IoErrorText turns into text. Any other code gets the generic "E/A-Fehler" text with its
// number.
const std::array<TErrorRec, 7> ErrorTable = {{
    {2, "Datei nicht gefunden"},
    {3, "Ungültiger Dateiname"},
    {4, "Zu viele geöffnete Dateien"},
    {5, "Dateizugriff verweigert"},
    {100, "Versuch hinter dem Dateiende zu lesen"},
    {101, "Zu wenig Speicherplatz"},
    {106, "Ungültige numerische Eingabe"},
}};

namespace {

constexpr const char* kNotFound = " nicht gefunden";
constexpr const char* kLibraryPrefix = ">>> q4Config: ";
// Name of element 0 of Vars, which stays outside the sort and is never found. Lookups start at
// index 1, and names are trimmed, so no name is a single blank.
constexpr const char* kSentinelName = " ";
constexpr const char* kMainFileExt = ".cfg";
constexpr const char* kRequestFileExt = ".Req";
// The code for a missing file. A missing configuration or request file is passed over without a
// message.
constexpr int kIoNotFound = 2;
constexpr std::size_t kReadChunk = 16 * 1024;

// Message numbers.
constexpr int kMsgNoLabel = 1;
// Numbers below 10 are content errors: BuildConfigMessage adds the file, line and text for them,
// and a console gets a bell first.
constexpr int kMsgUndefinedAssignment = 3;
constexpr int kMsgBadString = 4;
constexpr int kMsgNotRequested = 10;
constexpr int kMsgBadBoolean = 14;
constexpr int kMsgIoError = 21;
constexpr int kMsgTooManyFiles = 22;
constexpr int kMsgTooManyIncludes = 23;
constexpr int kMsgAfterClose = 30;
constexpr int kMsgFatal = 99;

// A file descriptor opened for reading; closed when it goes.
class ReadFile {
  public:
    ReadFile() = default;
    explicit ReadFile(int fd) : fd_(fd) {}
    // A moved-from ReadFile holds -1, so only one owner ever closes the descriptor.
    ReadFile(ReadFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ReadFile& operator=(ReadFile&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ~ReadFile() { Close(); }

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Close() {
        // Setting -1 afterwards makes a later Close or the destructor do nothing.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using WriteFilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The library's whole state; one instance per process.
struct ConfigState {
    // How the process shows messages and stops; kept across InitConfig.
    bool ConsoleProcess = false;
    // Called with the program path and the message when the process is not a console one. When
    // empty, messages go to standard error.
    MessageBoxFunction ShowMessageBox;
    // Called with kFatalExitCode by CloseConfig after a fatal error. When empty, DefaultFatalStop
    // is used.
    FatalStopHandler StopHandler;
    bool ExitHookInstalled = false;
    // True while ConfigExitHook runs CloseConfig, which then skips the stop handler.
    bool InExitHook = false;

    std::string ProgramPath;
    std::string CurrentFile;
    // The trimmed line being processed, replaced by its value once the name is split off.
    // BuildConfigMessage shows it in content errors.
    std::string LineBuffer;
    // Counts the lines of all files read since ReadConfigFiles started, from 1. It is shown only
    // while the main file is read, where it is still that file's own line number.
    std::int64_t LineNumber = 1;
    bool ReadingMainFile = false;

    bool Verbose = false;
    bool RequestOn = false;
    // Cleared by an undecodable string, a bad boolean or a lookup after CloseConfig. CloseConfig
    // then treats the run as fatal.
    bool ConfigOk = true;
    bool Found = false;
    // Starts true so the first InitConfig runs. InitConfig and CloseConfig each flip it and act
    // only from the opposite state.
    bool Closed = true;

    // The variable list in list order; element 0 is the sentinel.
    std::vector<VarTyp> Vars;
    // True from ReadConfigFiles until CloseConfig frees the list. A lookup in between finds names,
    // and one after it is message 30.
    bool ListExists = false;
    // Real variables only, that is Vars.size() - 1 while the list exists. CloseConfig leaves it
    // unchanged.
    std::int32_t VarCount = 0;
    // Name -> position, only while the files are read.
    std::unordered_map<std::string, std::size_t> NameIndex;
    // Where the last search stopped. The next search starts there, so names asked for in sorted
    // order cost one step each.
    std::size_t Cursor = 0;  // 0: none
    // Cursor moves of the last search, exposed only through InspectConfigState.
    std::int32_t LastLookupSteps = 0;

    // Index 0 is the main file, and 1..FileCount are the CONFIGFILE names. After an open attempt,
    // an entry holds the full path, or the name with " nicht gefunden" appended.
    std::array<std::string, kMaxConfigFiles + 1> tCfgFiles;
    // Slots 1..IncludeCount in the order the includes were met; slot 0 stays empty.
    std::array<std::string, kMaxIncludes + 1> tCfgIncludes;
    int FileCount = 0;
    int IncludeCount = 0;
    bool IncludeOverflowReported = false;

    WriteFilePtr RequestFile;
    std::string RequestFileName;
    // Keeps request file write and close failures to one message per InitConfig.
    bool RequestErrorReported = false;
};

ConfigState& State() {
    // A function-local static, built on first use, so the exit hook and every entry point reach
    // the same object.
    static ConfigState state;
    return state;
}

// ---------------------------------------------------------------- names and paths

// Removes every character with a code of 32 or less at both ends.
std::string TrimControl(std::string_view s) {
    // Trims controls and blanks at both ends, so "\t A := 1 \r" becomes "A := 1".
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return std::string(s.substr(b, e - b));
}

// The position of the file name's extension dot, or npos. A dot that starts
// the file name (a hidden file) does not begin an extension.
std::size_t ExtensionDot(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot at or before the name's start is no extension. Both "/x/.profile" and "/x.d/prog" give
    // npos, while "/x/prog.exe" gives the last dot.
    if (dot == std::string_view::npos || dot <= nameStart) return std::string_view::npos;
    return dot;
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::size_t dot = ExtensionDot(path);
    // "prog" becomes "prog.cfg", and "/opt/a.b/prog.exe" becomes "/opt/a.b/prog.cfg". The folder's
    // dot is ignored.
    std::string result(dot == std::string_view::npos ? path : path.substr(0, dot));
    result += ext;
    return result;
}

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The folder part of the program's path, with its trailing slash.
std::string ProgramFolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // A bare program name gives "", so a listed bare name is then tried a second time exactly as
    // written.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The name made absolute against the working directory; "." and ".." are
// folded by name, links are not followed.
std::string FullPath(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(name, ec);
    // When the absolute path cannot be built, the name is kept as given.
    if (ec) return name;
    return abs.lexically_normal().string();
}

// ---------------------------------------------------------------- messages

std::string MessageText(int number, std::string_view text) {
    const std::string t(text);
    // An unknown number gives empty text, so the message then consists of its prefix alone.
    switch (number) {
        case 1:
            return "Kein Label deklariert.";
        case 2:
            return "Variable " + t + " doppelt definiert.";
        case 3:
            return t + ": Undefinierte Zuweisung.";
        case 4:
            return t + ": Falsches String-Format.";
        case 5:
            return t + ": Illegaler Pfad.";
        case 10:
            return "Variable " + t + " nicht angefordert.";
        case 11:
            return t + " wurde angefordert, aber nicht gefunden.";
        case 12:
            return t + ": Typ REAL angefordert.";
        case 13:
            return t + ": Typ INTEGER angefordert.";
        case 14:
            return t + ": Typ BOOLEAN angefordert.";
        case 15:
            return t + ": Typ CHAR angefordert.";
        case 16:
            return t + ": Typ WORD angefordert.";
        case 20:
            return "Config-File <" + t + "> nicht gefunden.";
        case 21:
            return "I/O-Fehler Nr. " + t;
        case 22:
            return "Zuviele Config-Files.";
        case 23:
            return "Zuviele Include-Files.";
        case 30:
            return t + " angefordert - Zugriff nach CloseConfig nicht zulaessig.";
        case 99:
            return "Fataler Fehler aufgetreten. Programm bricht ab.";
        default:
            return {};
    }
}

void ShowMessage(int number, const std::string& message) {
    ConfigState& s = State();
    if (s.ConsoleProcess) {
        if (number < 10) {
            // BEL character, written only for content errors (numbers below 10).
            std::fputc(7, stdout);
            std::fflush(stdout);
        }
        std::fwrite(message.data(), 1, message.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    // A set callback takes precedence over standard error, but only outside console mode.
    if (s.ShowMessageBox) {
        s.ShowMessageBox(s.ProgramPath, message);
        return;
    }
    const std::string line = s.ProgramPath + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void ReportIoError(int code, const std::string& name) {
    // Message 21 carries no file or line part, so the code, its text and the file name all go into
    // the message text.
    ConfigError(kMsgIoError, DecimalText(code) + ": " + IoErrorText(code) + ": " + name);
}

// ---------------------------------------------------------------- request file

void CloseRequestFile() {
    ConfigState& s = State();
    // RequestOn is cleared first, so a close failure reported below is not written back into the
    // stream being closed.
    s.RequestOn = false;
    if (!s.RequestFile) return;
    // Released before fclose, so the pointer never closes the stream a second time and the fclose
    // result can be checked.
    std::FILE* f = s.RequestFile.release();
    if (std::fclose(f) != 0 && !s.RequestErrorReported) {
        s.RequestErrorReported = true;
        ReportIoError(platform::IoCodeFromErrno(errno), s.RequestFileName);
    }
}

// A failed write ends the request file for this run; it is reported once.
void RequestFileFailed(int err) {
    ConfigState& s = State();
    s.RequestOn = false;
    // reset closes the stream. RequestOn is already false, so the report goes only to the message
    // output.
    s.RequestFile.reset();
    if (!s.RequestErrorReported) {
        s.RequestErrorReported = true;
        ReportIoError(platform::IoCodeFromErrno(err), s.RequestFileName);
    }
}

void RequestWrite(std::string_view text) {
    ConfigState& s = State();
    if (!s.RequestOn || !s.RequestFile || text.empty()) return;
    // errno is cleared so that a value left by an earlier call is not taken as this write's cause.
    // EIO is used when fwrite sets none.
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), s.RequestFile.get());
    if (written != text.size() || std::ferror(s.RequestFile.get())) {
        RequestFileFailed(errno != 0 ? errno : EIO);
    }
}

void RequestLine(std::string_view text) {
    std::string line(text);
    // Request lines end in CR LF, like the lines ConfigError writes there.
    line += "\r\n";
    RequestWrite(line);
}

void OpenRequestFile() {
    ConfigState& s = State();
    s.RequestFileName = RequestFileNameFor(s.ProgramPath);
    s.RequestErrorReported = false;
    const int fd =
        ::open(s.RequestFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        s.RequestOn = false;
        const int code = platform::IoCodeFromErrno(err);
        // A missing path only turns the request file off, without a message.
        if (code != kIoNotFound) ReportIoError(code, s.RequestFileName);
        return;
    }
    s.RequestFile.reset(f);
}

// ---------------------------------------------------------------- reading

// Opens CurrentFile and records the outcome in entry. For the main file the
// entry says " nicht gefunden" until the open succeeds.
ReadFile OpenConfigFile(std::string& entry, bool mainFile) {
    ConfigState& s = State();
    // Only the main file's entry is preset. For a listed file, the caller appends " nicht
    // gefunden" after both attempts fail.
    if (mainFile) entry = s.CurrentFile + kNotFound;
    if (s.CurrentFile.find('\0') != std::string::npos) {
        // The system would open the name only up to the NUL: a different file.
        ReportIoError(platform::IoCodeFromErrno(ENOTDIR), s.CurrentFile);
        return {};
    }
    int fd = -1;
    do {
        // Non-blocking, so that a FIFO named as a configuration file cannot
        // hang the start; regular files are not affected.
        fd = ::open(s.CurrentFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = platform::IoCodeFromErrno(errno);
        if (code != kIoNotFound) ReportIoError(code, s.CurrentFile);
        return {};
    }
    // The entry becomes the absolute path, which ConfigSourceText later prints in lower case.
    entry = FullPath(s.CurrentFile);
    return ReadFile(fd);
}

// Opens a file of the CONFIGFILE list or an include: as written, then (for a
// name without a folder) in the program's folder.
ReadFile OpenListedFile(std::string& entry) {
    ConfigState& s = State();
    if (entry.empty()) {
        // Nothing to look for: neither "" nor the bare program folder is a file.
        s.CurrentFile.clear();
        entry = kNotFound;
        return {};
    }
    s.CurrentFile = entry;
    ReadFile file = OpenConfigFile(entry, false);
    if (file) return file;
    // Only a bare name gets the program folder. CurrentFile keeps that second path, and later
    // messages show it.
    if (entry.find('/') == std::string::npos)
        s.CurrentFile = ProgramFolderOf(s.ProgramPath) + entry;
    file = OpenConfigFile(entry, false);
    if (!file) entry += kNotFound;
    return file;
}

void DefineVar(const std::string& name, const std::string& value, std::int32_t source) {
    ConfigState& s = State();
    std::size_t pos = 0;
    const auto it = s.NameIndex.find(name);
    // A name defined again, in any file, keeps its position and its single count but takes the
    // later value and source. It also loses its Requested mark.
    if (it != s.NameIndex.end()) {
        pos = it->second;
    } else {
        pos = s.Vars.size();
        s.Vars.emplace_back();
        s.NameIndex.emplace(name, pos);
        ++s.VarCount;
    }
    VarTyp& v = s.Vars[pos];
    v.Name = name;
    v.Source = source;
    v.Value = value;
    v.Requested = false;
}

void ProcessLine(std::string_view raw, std::int32_t source) {
    ConfigState& s = State();
    s.LineBuffer = TrimControl(raw);
    // Empty lines and lines starting with ";" only advance LineNumber.
    if (!s.LineBuffer.empty() && s.LineBuffer[0] != ';') {
        const std::size_t op = s.LineBuffer.find(":=");
        // The first ":=" splits the line. "x := y := z" gives the name X and the value "y := z",
        // while ":= 5" or a line with no ":=" is message 1.
        if (op == std::string::npos || op == 0) {
            ConfigError(kMsgNoLabel, "");
        } else {
            // Names are stored upper-cased, so "ConfigFile" and "CONFIGFILE" are the same
            // variable.
            const std::string name =
                TrimControl(platform::AnsiUpperCase(std::string_view(s.LineBuffer).substr(0, op)));
            if (name.empty() || name.find(';') != std::string::npos) {
                ConfigError(kMsgNoLabel, "");
            } else {
                std::string value = TrimControl(std::string_view(s.LineBuffer).substr(op + 2));
                // A ";" before any quote starts a comment; after a quote the
                // literal reader decides what it is.
                for (std::size_t i = 0; i < value.size(); ++i) {
                    if (value[i] == '\'') break;
                    if (value[i] == ';') {
                        value.resize(i);
                        break;
                    }
                }
                // From here on LineBuffer holds only the value, and error messages show that as
                // the line.
                s.LineBuffer = TrimControl(value);
                if (s.LineBuffer.empty()) {
                    ConfigError(kMsgUndefinedAssignment, name);
                } else if (name == "CONFIGINCLUDE") {
                    // CONFIGINCLUDE is never stored as a variable. Its decoded string fills the
                    // next slot, and an undecodable one leaves the slot empty, which
                    // OpenListedFile reports as not found.
                    if (s.IncludeCount < kMaxIncludes) {
                        ++s.IncludeCount;
                        bool ok = false;
                        s.tCfgIncludes[static_cast<std::size_t>(s.IncludeCount)] =
                            ParseStringLiteral(s.LineBuffer, ok);
                        if (!ok) s.tCfgIncludes[static_cast<std::size_t>(s.IncludeCount)].clear();
                    } else if (!s.IncludeOverflowReported) {
                        // Refused unread; a file that includes itself ends here.
                        s.IncludeOverflowReported = true;
                        ConfigError(kMsgTooManyIncludes, "");
                    }
                } else {
                    DefineVar(name, s.LineBuffer, source);
                }
            }
        }
    }
    ++s.LineNumber;
}

// Reads the opened file line by line: a line ends at LF, every CR is dropped,
// Ctrl-Z ends the file. A read error is reported and the rest skipped.
void ReadConfigFile(ReadFile& file, std::int32_t source) {
    ConfigState& s = State();
    // Makes BuildConfigMessage add the line number, for source 1 only.
    s.ReadingMainFile = source == 1;
    char chunk[kReadChunk];  // filled by read() before use
    std::string line;
    bool pendingLine = false;  // bytes seen since the last line end
    bool complete = false;
    std::size_t total = 0;
    while (true) {
        const std::size_t room = kMaxConfigFileBytes - total;
        // Once kMaxConfigFileBytes have been read, one more byte is requested. End of file then
        // completes normally, while any further byte is reported as EFBIG. A file of exactly the
        // limit is therefore accepted.
        const std::size_t want = room == 0 ? 1 : std::min(room, sizeof chunk);
        const ssize_t n = ::read(file.fd(), chunk, want);
        if (n < 0) {
            // An interrupted read is retried; any other error ends reading with complete still
            // false.
            if (errno == EINTR) continue;
            ReportIoError(platform::IoCodeFromErrno(errno), s.CurrentFile);
            break;
        }
        if (n == 0) {
            complete = true;
            break;
        }
        if (room == 0) {
            ReportIoError(platform::IoCodeFromErrno(EFBIG), s.CurrentFile);
            break;
        }
        total += static_cast<std::size_t>(n);
        bool ctrlZ = false;
        const char* p = chunk;
        const char* const end = p + n;
        while (p < end) {
            const char* stop =
                std::find_if(p, end, [](char c) { return c == '\n' || c == '\r' || c == '\x1a'; });
            if (stop != p) {
                line.append(p, stop);
                pendingLine = true;
            }
            if (stop == end) break;
            if (*stop == '\x1a') {
                ctrlZ = true;
                break;
            }
            if (*stop == '\n') {
                ProcessLine(line, source);
                line.clear();
                pendingLine = false;
            } else {
                pendingLine = true;  // a CR is dropped wherever it stands
            }
            p = stop + 1;
        }
        if (ctrlZ) {
            complete = true;
            break;
        }
    }
    // A last line without LF is processed only after a normal end or Ctrl-Z. For a file ending in
    // "A:=1\r", pendingLine is set and "A:=1" is processed here. After a read error, the partial
    // line is dropped.
    if (complete && pendingLine) ProcessLine(line, source);
    file.Close();
    s.ReadingMainFile = false;
}

// Splits the decoded CONFIGFILE list at commas into tCfgFiles 1..10.
// Names are taken as they stand; a comma at the very end adds no name.
void TakeFileList(const std::string& list) {
    ConfigState& s = State();
    std::size_t pos = 0;
    do {
        const std::size_t comma = list.find(',', pos);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        // Every name beyond kMaxConfigFiles gives message 22 of its own and is dropped.
        if (s.FileCount < kMaxConfigFiles) {
            ++s.FileCount;
            s.tCfgFiles[static_cast<std::size_t>(s.FileCount)] = list.substr(pos, end - pos);
        } else {
            ConfigError(kMsgTooManyFiles, "");
        }
        // For "a.cfg,b.cfg," the loop takes a.cfg, then b.cfg, and stops at the end. An empty list
        // still runs once and adds one empty name.
        pos = comma == std::string::npos ? list.size() : comma + 1;
    } while (pos < list.size());
}

VarTyp* FindVarWhileReading(const std::string& name) {
    ConfigState& s = State();
    const auto it = s.NameIndex.find(name);
    // The pointer into Vars stays valid only until the next DefineVar, which may grow the vector.
    return it == s.NameIndex.end() ? nullptr : &s.Vars[it->second];
}

void ReadConfigFiles() {
    ConfigState& s = State();
    s.VarCount = 0;
    s.Vars.clear();
    // Vars restarts with only the sentinel, so every variable from an earlier read is gone.
    s.Vars.push_back(VarTyp{kSentinelName, false, {}, 0});
    s.ListExists = true;
    s.NameIndex.clear();
    s.tCfgFiles.fill({});
    s.tCfgIncludes.fill({});
    s.FileCount = 0;
    s.IncludeCount = 0;
    s.IncludeOverflowReported = false;
    s.ConfigOk = true;
    s.LineNumber = 1;
    s.Cursor = 0;

    // The main file: by the program's file name in the working directory,
    // then beside the program.
    s.CurrentFile = ChangeFileExt(FileNameOf(s.ProgramPath), kMainFileExt);
    // tCfgFiles[0] records the outcome: the name with " nicht gefunden" appended, or the full path
    // once the file is open.
    ReadFile main = OpenConfigFile(s.tCfgFiles[0], true);
    if (!main) {
        s.CurrentFile = ChangeFileExt(s.ProgramPath, kMainFileExt);
        main = OpenConfigFile(s.tCfgFiles[0], true);
    }
    if (main) {
        ReadConfigFile(main, 1);

        bool readFurther = true;
        s.FileCount = 0;
        if (VarTyp* list = FindVarWhileReading("CONFIGFILE")) {
            // Marked requested so that CloseConfig never reports CONFIGFILE as unused.
            list->Requested = true;
            bool ok = false;
            const std::string names = ParseStringLiteral(list->Value, ok);
            if (!ok) {
                s.ConfigOk = false;
                ConfigError(kMsgBadString, "<CONFIGFILE>");
                // An undecodable list also skips every include met in the main file.
                readFurther = false;
            } else {
                TakeFileList(names);
            }
        }
        if (readFurther) {
            for (int i = 1; i <= s.FileCount; ++i) {
                ReadFile file = OpenListedFile(s.tCfgFiles[static_cast<std::size_t>(i)]);
                // Sources 101..110 and 201 onward let ConfigSourceText map a variable back to its
                // file's table entry.
                if (file) ReadConfigFile(file, 100 + i);
            }
            // Includes met while reading an include are appended and read in turn.
            for (int i = 1; i <= s.IncludeCount; ++i) {
                ReadFile file = OpenListedFile(s.tCfgIncludes[static_cast<std::size_t>(i)]);
                if (file) ReadConfigFile(file, 200 + i);
            }
        }
    }

    // Byte order of the names; names are unique, so the order is total.
    std::stable_sort(s.Vars.begin() + 1, s.Vars.end(),
                     [](const VarTyp& a, const VarTyp& b) { return a.Name < b.Name; });
    // The sort moves positions, so the index is dropped. Lookups from here on use only the cursor
    // walk.
    s.NameIndex.clear();
    s.Found = true;
    // With no variables the cursor stays 0, which FindConfigVar and ConfigSourceText treat as no
    // position.
    s.Cursor = s.VarCount > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- lookup

// Looks Name up from the cursor and leaves the cursor where the search
// stopped; sets Found and writes the head of the request line.
void FindConfigVar(std::string_view Name) {
    ConfigState& s = State();
    // An empty name neither searches nor writes to the request file.
    if (Name.empty()) return;
    const std::string u = platform::AnsiUpperCase(Name);
    // With no variables every lookup is a silent miss, even after CloseConfig, because VarCount
    // outlives the list.
    if (s.VarCount == 0) {
        s.Found = false;
    } else if (!s.ListExists) {
        ConfigError(kMsgAfterClose, "<" + u + ">");
        s.ConfigOk = false;
        s.Found = false;
        return;
    } else {
        const std::size_t count = static_cast<std::size_t>(s.VarCount);
        std::int32_t steps = 0;
        if (s.Cursor == 0 || s.Vars[s.Cursor].Name != u) {
            // Jumps back to 1 only when the wanted name lies before the cursor. For sorted names
            // [A, C, E] with the cursor on E, asking for B resets to A, steps to C and stops
            // there: a miss after one step.
            if (s.Cursor == 0 || s.Vars[s.Cursor].Name > u) s.Cursor = 1;
            // Forward to the first name at or after u, round the end at most once.
            std::size_t walked = 0;
            // The walk wraps at most once. With the cursor on A, asking for Z visits C and E,
            // wraps, and stops back on A after 3 steps, never looping forever.
            while (s.Vars[s.Cursor].Name < u && walked < count) {
                s.Cursor = s.Cursor == count ? 1 : s.Cursor + 1;
                ++walked;
                ++steps;
            }
        }
        s.LastLookupSteps = steps;
        s.Found = s.Vars[s.Cursor].Name == u;
        if (s.Found) s.Vars[s.Cursor].Requested = true;
    }
    if (s.RequestOn) {
        // A miss starts with "; ", which ProcessLine skips as a comment if the request file is
        // read as configuration.
        if (!s.Found) RequestWrite("; ");
        RequestWrite(Name);
        RequestWrite(" := ");
    }
}

const char* BoolText(bool b) {
    return b ? "TRUE" : "FALSE";
}

void FreeFileTables() {
    ConfigState& s = State();
    s.tCfgFiles.fill({});
    s.tCfgIncludes.fill({});
}

void DefaultFatalStop(int exitCode) {
    std::exit(exitCode);
}

}  // namespace

// ---------------------------------------------------------------- public face

std::string IoErrorText(int Code) {
    for (const TErrorRec& rec : ErrorTable) {
        if (rec.Code == Code) return rec.Msg;
    }
    // For a code outside ErrorTable, the generic text is followed by the code as DecimalText
    // writes it.
    return "E/A-Fehler " + DecimalText(Code);
}

std::string RequestFileNameFor(std::string_view ProgramPath) {
    return ChangeFileExt(ProgramPath, kRequestFileExt);
}

std::string BuildConfigMessage(int Number, std::string_view Text, std::string_view Prefix) {
    const ConfigState& s = State();
    const std::string p(Prefix);
    // Messages 10 and above name only the library, with no file or line part.
    if (Number >= 10) return p + kLibraryPrefix + MessageText(Number, Text);
    std::string m = p + "Fehler beim Lesen des Config-Files <" + s.CurrentFile + ">!";
    if (s.ReadingMainFile) {
        // The line number is added for the main file only.
        m += "\r\n" + p + "Zeile Nr. " + std::to_string(s.LineNumber) + " - ";
    }
    m += MessageText(Number, Text);
    m += "\r\n" + p + "Zeile: <" + s.LineBuffer + ">";
    return m;
}

void ConfigError(int Number, std::string_view Text) {
    // The request file gets the same text with every line prefixed ";***", so ProcessLine would
    // take each line as a comment.
    if (State().RequestOn) RequestLine(BuildConfigMessage(Number, Text, ";***"));
    ShowMessage(Number, BuildConfigMessage(Number, Text, ""));
}

void SetMessageOutput(bool consoleProcess, MessageBoxFunction showMessageBox) {
    ConfigState& s = State();
    s.ConsoleProcess = consoleProcess;
    s.ShowMessageBox = std::move(showMessageBox);
}

void SetFatalStopHandler(FatalStopHandler handler) {
    State().StopHandler = std::move(handler);
}

void StartConfigLibrary(bool consoleProcess, MessageBoxFunction showMessageBox) {
    ConfigState& s = State();
    SetMessageOutput(consoleProcess, std::move(showMessageBox));
    if (!consoleProcess) {
        // What the library writes to standard output is meant for a console.
        std::fflush(stdout);
        // If /dev/null cannot be opened, standard output is left as it is.
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::close(devNull);
        }
    }
    // Registered once per process, even when StartConfigLibrary is called again.
    if (!s.ExitHookInstalled) {
        s.ExitHookInstalled = true;
        std::atexit(ConfigExitHook);
    }
    InitConfig(platform::ExecutablePath());
}

void InitConfig(std::string_view ProgramPath) {
    ConfigState& s = State();
    // A second InitConfig before CloseConfig does nothing, and the list read first stays.
    if (!s.Closed) return;
    s.Closed = false;
    s.ProgramPath = std::string(ProgramPath);
    s.Verbose = false;
    s.RequestOn = false;
    s.FileCount = 0;
    s.ConfigOk = true;
    s.RequestFile.reset();
    s.RequestFileName.clear();
    s.RequestErrorReported = false;

    ReadConfigFiles();

    // This lookup runs before any request file exists, so it writes nothing. The same name is
    // looked up again below so that its line appears in the file.
    const bool requestFile = GetConfigBool("ConfigRequestFile", false);
    if (requestFile) {
        OpenRequestFile();
        s.RequestOn = static_cast<bool>(s.RequestFile);
        if (s.RequestOn) {
            ConfigSection(kMainFileExt);
            (void)GetConfigStr("ConfigFile", "");
            // Starts at 0 so the main file's entry comes first.
            for (int i = 0; i <= s.FileCount; ++i) {
                RequestLine(";*** File " + s.tCfgFiles[static_cast<std::size_t>(i)]);
            }
            for (int i = 1; i <= s.IncludeCount; ++i) {
                RequestLine(";*** Include " + s.tCfgIncludes[static_cast<std::size_t>(i)]);
            }
            (void)GetConfigBool("ConfigRequestFile", false);
        }
    }
    // Read last, after the request file is set up, so its line is written too. Verbose matters
    // only to CloseConfig.
    s.Verbose = GetConfigBool("ConfigVerbose", false);
}

std::string GetConfigStr(std::string_view Name, std::string_view Default) {
    ConfigState& s = State();
    if (Name.empty()) {
        s.Found = false;
        return std::string(Default);
    }
    FindConfigVar(Name);
    std::string result;
    if (s.Found) {
        bool ok = false;
        result = ParseStringLiteral(s.Vars[s.Cursor].Value, ok);
        // An undecodable value counts as not found. It returns an empty string, not Default, and
        // makes CloseConfig fatal.
        s.Found = ok;
        if (!ok) {
            result.clear();
            s.ConfigOk = false;
            ConfigError(kMsgBadString, "<" + std::string(Name) + ">");
        } else {
            RequestWrite(QuoteStringLiteral(result));
        }
    } else {
        result = std::string(Default);
    }
    if (s.RequestOn) {
        // The request line ends with the default and the source file, even on a miss.
        RequestWrite("; [" + QuoteStringLiteral(Default) + "]" + ConfigSourceText() + "\r\n");
    }
    return result;
}

bool GetConfigBool(std::string_view Name, bool Default) {
    ConfigState& s = State();
    if (Name.empty()) {
        s.Found = false;
        return Default;
    }
    FindConfigVar(Name);
    bool result = Default;
    if (s.Found) {
        const std::string upper = platform::AnsiUpperCase(s.Vars[s.Cursor].Value);
        // Matched without regard to case. Any other text, such as "1" or "yes", is message 14, and
        // Default is returned.
        if (upper == "FALSE") {
            result = false;
        } else if (upper == "TRUE") {
            result = true;
        } else {
            s.Found = false;
            s.ConfigOk = false;
            ConfigError(kMsgBadBoolean, "<" + std::string(Name) + ">");
        }
        if (s.Found) RequestWrite(BoolText(result));
    }
    if (s.RequestOn) {
        RequestWrite(std::string("; [") + BoolText(Default) + "]" + ConfigSourceText() + "\r\n");
    }
    return result;
}

void ConfigSection(std::string_view Title) {
    if (!State().RequestOn) return;
    constexpr std::size_t kTitleMax = 37;
    // Every rule line is 39 characters long. For ".cfg", a ";" and 33 dashes come before the title
    // and one dash after it. Titles longer than 37 characters are cut.
    const std::string_view title = Title.substr(0, std::min(Title.size(), kTitleMax));
    static const std::string kRule = ";" + std::string(37, '-');
    RequestLine(";");
    RequestLine(kRule.substr(0, 38 - title.size()) + std::string(title) + "-");
}

std::string ConfigSourceText() {
    const ConfigState& s = State();
    // Empty after a miss, after CloseConfig, or when the cursor has no valid position.
    if (!s.Found || !s.ListExists || s.Cursor == 0 || s.Cursor >= s.Vars.size()) return {};
    const std::int32_t source = s.Vars[s.Cursor].Source;
    const std::string* entry = nullptr;
    if (source == 1) {
        // Source 1 is the main file, 101 maps to tCfgFiles[1] and 203 to tCfgIncludes[3]. Anything
        // else gives no text.
        entry = &s.tCfgFiles[0];
    } else if (source > 100 && source <= 100 + kMaxConfigFiles) {
        entry = &s.tCfgFiles[static_cast<std::size_t>(source - 100)];
    } else if (source > 200 && source <= 200 + kMaxIncludes) {
        entry = &s.tCfgIncludes[static_cast<std::size_t>(source - 200)];
    }
    if (!entry) return {};
    return " <" + platform::AnsiLowerCase(*entry) + ">";
}

void CloseConfig() {
    ConfigState& s = State();
    if (s.Closed) return;
    // Closed is set first, so a ConfigError or stop handler that reaches CloseConfig again returns
    // at once.
    s.Closed = true;
    if (s.ListExists) {
        // Not yet freed: reported in sorted order, the sentinel excluded.
        for (std::size_t i = 1; i < s.Vars.size(); ++i) {
            // Unused variables are listed only when ConfigVerbose was TRUE. Message 10 does not
            // clear ConfigOk, so these reports are never fatal.
            if (!s.Vars[i].Requested && s.Verbose) ConfigError(kMsgNotRequested, s.Vars[i].Name);
        }
        s.Vars.clear();
        // Frees the list's memory, not just its elements.
        s.Vars.shrink_to_fit();
        s.ListExists = false;
        s.Cursor = 0;
    }
    if (!s.ConfigOk) {
        ConfigError(kMsgFatal, "");
        CloseRequestFile();
        FreeFileTables();
        // The exit hook ends the process itself; a handler that throws or
        // exits must not run while the process is already ending.
        if (s.InExitHook) return;
        // If a custom handler returns, CloseConfig returns too, leaving the state closed and the
        // tables empty.
        const FatalStopHandler stop = s.StopHandler ? s.StopHandler : DefaultFatalStop;
        stop(kFatalExitCode);
        return;
    }
    if (s.Verbose) {
        // Confirms a clean close on standard output and in the request file, only in verbose mode.
        const std::string closeOk = std::string(kLibraryPrefix) + "Close OK.";
        RequestLine(";***" + closeOk);
        std::fwrite(closeOk.data(), 1, closeOk.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    CloseRequestFile();
    FreeFileTables();
}

void ConfigExitHook() {
    ConfigState& s = State();
    if (s.Closed) return;
    // Read before CloseConfig, which leaves ConfigOk unchanged but skips the stop handler inside
    // the hook.
    const bool fatal = !s.ConfigOk;
    s.InExitHook = true;
    CloseConfig();
    s.InExitHook = false;
    if (fatal) {
        // std::exit may not be called again from an exit procedure; end with
        // the failure code once the C streams are flushed.
        std::fflush(nullptr);
        std::_Exit(kFatalExitCode);
    }
}

ConfigStateView InspectConfigState() {
    const ConfigState& s = State();
    ConfigStateView v;
    v.Closed = s.Closed;
    v.ConfigOk = s.ConfigOk;
    v.Verbose = s.Verbose;
    v.RequestOn = s.RequestOn;
    v.Found = s.Found;
    v.ListExists = s.ListExists;
    v.VarCount = s.VarCount;
    // Copies the variables without the sentinel; the copy is empty after CloseConfig.
    if (s.ListExists) v.Vars.assign(s.Vars.begin() + 1, s.Vars.end());
    v.tCfgFiles = s.tCfgFiles;
    v.tCfgIncludes = s.tCfgIncludes;
    v.FileCount = s.FileCount;
    v.IncludeCount = s.IncludeCount;
    // Counts the sentinel, so 1 is the first variable and 0 means no position.
    v.CursorIndex = static_cast<std::int32_t>(s.Cursor);
    v.LastLookupSteps = s.LastLookupSteps;
    v.ProgramPath = s.ProgramPath;
    v.CurrentFile = s.CurrentFile;
    v.RequestFileName = s.RequestFileName;
    return v;
}

}  // namespace config
