// Logger: files, writing, outputs and start banner.
#include "logging/Logger.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/crash_handler.h"
#include "platform/process.h"
#include "util/GetVersionInfo.h"
#include "util/TextReplace.h"

namespace logging {

// Text of the std::invalid_argument the constructor throws when ProgName is empty; by then the log
// folder has already been created.
const char* const MsgEmptyProgName =
    "TLogger.makeNewLog:\r\nDer Parameter _ProgName des Konstruktors von TLogger bzw. der "
    "Funktion SetNewLogFile(_ProgName, _ModuleName) ist ein Leerstring.\r\nDieser stellt ein "
    "Programm-Kuerzel dar, um Log-Dateien eines Moduls für verschiedene Programm-Anwendungen "
    "unterscheidbar zu machen.\r\n\r\nHinweis !!! Sie können die Funktion "
    "uProgUtils.PrognameToinItial() erweitern (siehe Kommentar in der Funktion). ";
// Text of the std::invalid_argument the constructor throws when ModuleName is empty; FProgName is
// already set at that point.
const char* const MsgEmptyModuleName =
    "TLogger.makeNewLog:\r\nSie haben vergessen, dem  Logger einen Modulnamen zuzuweisen!!";

namespace {

// A message longer than this is cut; it bounds the cost of one line.
constexpr std::size_t kMaxMessageLength = 10240;
// Default for FMaxFileSize; once a line would carry a file past it, WriteLineToFile closes the
// file and the next open picks a fresh numbered name.
constexpr std::uint32_t kDefaultMaxFileSize = 104857600;  // 100 MiB
// Default for FMaxLevel; WriteLog drops any message whose level is above it, so levels up to 9 and
// all negative levels (warnings and errors) pass.
constexpr std::int32_t kDefaultMaxLevel = 9;
// Another process taking the name we chose is a race that each retry moves
// past (the name exists then); the bound only guards against a folder that
// keeps changing under us.
constexpr int kMaxOpenAttempts = 10000;

// Subsystem column of the logger's own messages from SetLogging and SetLogToFile.
constexpr const char* kSubsystemLogging = "Logging";

bool IsBlankOrControl(char c) {
    // Every byte from NUL up to the space counts as blank, tabs and CR/LF included; the cast keeps
    // bytes of 0x80 and above out of it.
    return static_cast<unsigned char>(c) <= ' ';
}

// ASCII only: bytes outside a-z pass unchanged, so the case-free tests below give the same answer
// under any code page.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = AsciiUpper(c);
    return result;
}

// An empty part always counts as found; otherwise both sides are upper-cased copies and a plain
// find decides, e.g. "/home/ab" contains "AB".
bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    return AsciiUpper(text).find(AsciiUpper(part)) != std::string::npos;
}

// Compares only the first start.size() bytes; a text shorter than start never matches.
bool StartsWithIgnoreCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (AsciiUpper(text[i]) != AsciiUpper(start[i])) return false;
    }
    return true;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           StartsWithIgnoreCase(text.substr(text.size() - end.size()), end);
}

// The absolute form of a path: relative to the working folder when it is
// relative, "." and ".." resolved and doubled separators collapsed, a final
// separator kept.
std::string AbsoluteForm(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        // When the working folder cannot be read, the path stays relative and is only normalized
        // lexically.
        if (!ec) p = cwd / p;
    }
    return p.lexically_normal().string();
}

std::string WithTrailingSlash(std::string folder) {
    // An empty folder becomes "/".
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string FileNamePart(const std::string& path) {
    // Everything after the last '/', or the whole string when there is none; a path ending in '/'
    // gives an empty name.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends Text and then spaces up to Width bytes; a longer text stays whole
// (util::PadRight, without a string of its own for each column).
void AppendPadded(std::string& line, std::string_view text, std::size_t width) {
    line.append(text);
    if (text.size() < width) line.append(width - text.size(), ' ');
}

template <typename Int>
void AppendDecimal(std::string& line, Int value) {
    // 24 bytes hold any 64-bit integer in decimal with its sign, so to_chars cannot run out of
    // room here.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, result.ptr);
}

template <typename Int>
void AppendPaddedDecimal(std::string& line, Int value, std::size_t width) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    AppendPadded(line, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
                 width);
}

// Writes the two lowest decimal digits of value, e.g. 7 gives "07" and 2024 / 100 = 20 gives "20".
void Put2(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

std::tm LocalTime(std::chrono::system_clock::time_point moment) {
    const std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    // The exception reaches the catch-all of WriteLog or GetPrintStartScreen when raised from
    // there.
    if (!::localtime_r(&t, &local)) throw std::runtime_error("localtime_r failed");
    return local;
}

std::string FormatTime(const std::tm& t, const char* format) {
    char text[128];
    // strftime returns 0 when the result does not fit in 128 bytes, which yields an empty string.
    const std::size_t n = std::strftime(text, sizeof text, format, &t);
    return std::string(text, n);
}

template <typename... Args>
std::string Printf(const char* format, Args... args) {
    char text[64];
    // A result longer than 63 characters is cut to what fits; a negative return from snprintf
    // gives an empty string.
    const int n = std::snprintf(text, sizeof text, format, args...);
    return std::string(
        text, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

long DefaultWriteFile(int fd, const char* data, std::size_t size) {
    // Returns write()'s result unchanged: the count written, or -1 with errno set, which the loop
    // in WriteLineToFile inspects.
    return static_cast<long>(::write(fd, data, size));
}

// An address inside the logging code, for the file that holds it.
void LoggingCodeMarker() {}

}  // namespace

void StartExceptionTracking() {
    // Only hands over to the platform's crash handlers.
    platform::InstallCrashHandlers();
}

// ---------------------------------------------------------------------------
// Folders and names

std::int64_t SerialDay(std::int64_t Year, unsigned Month, unsigned Day) {
    // Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
    // days_from_civil), moved to the serial-date origin 1899-12-30.
    const std::int64_t y = Year - (Month <= 2 ? 1 : 0);
    // Era division rounds towards negative infinity, so years before 0 still fall in the right
    // 400-year cycle.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Months counted from March (March 0, January 10, February 11), so a leap day falls at the end
    // of the counted year.
    const std::int64_t mp = (static_cast<std::int64_t>(Month) + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(Day) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t daysFrom1970 = era * 146097 + doe - 719468;
    // Worked through for 1970-01-01: y = 1969, era 4, yoe 369, mp 10, doy 306, doe 135080,
    // daysFrom1970 0, result 25569.
    return daysFrom1970 + 25569;
}

// The local date as its serial-day number in decimal, e.g. "25569" for 1970-01-01; it goes into
// file names and decides which logs count as old.
std::string TodayNumber(std::chrono::system_clock::time_point Moment) {
    const std::tm t = LocalTime(Moment);
    return std::to_string(SerialDay(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                                    static_cast<unsigned>(t.tm_mday)));
}

std::string GetFallbackFolder(const std::string& ProgramFolder) {
    std::string result;
    const std::string userFolder = platform::UserDataFolder();
    const std::string logon = platform::LogonName();
    // A user's own folder need not carry the user's name on Linux (a home
    // folder named otherwise, XDG_STATE_HOME elsewhere): owning it counts too,
    // or such a user would be sent to the all-users folder and log nothing.
    if ((!logon.empty() && ContainsIgnoreCase(userFolder, logon)) ||
        ContainsIgnoreCase(userFolder, "LocalService") ||
        platform::FolderOwnedByCurrentUser(userFolder)) {
        // The user's folder is taken when its path holds the logon name (case-free), mentions
        // LocalService, or is owned by the current user.
        result = userFolder + "/VORT/";
    } else {
        const std::string allUsers = platform::AllUsersDataFolder();
        if (!allUsers.empty() && platform::FolderExists(allUsers)) {
            result = allUsers + "/VORT/";
        } else {
            // Trailing separators are stripped, a lone "/" kept; GetLogFolder appends "/LOG/"
            // afterwards.
            result = ProgramFolder;
            while (result.size() > 1 && result.back() == '/') result.pop_back();
        }
    }
    return AbsoluteForm(result);
}

// The trimming only decides whether APPDATA counts as set; the folder is then built from the value
// as it stands.
std::string GetBaseFolder(const std::string& ProgramFolder) {
    const char* raw = std::getenv("APPDATA");
    const std::string value = raw ? raw : "";
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && IsBlankOrControl(value[first])) ++first;
    while (last > first && IsBlankOrControl(value[last - 1])) --last;
    if (first < last) return AbsoluteForm(value + "/VORT/");
    return GetFallbackFolder(ProgramFolder);
}

std::string GetLogFolder(const std::string& ProgramFolder) {
    // The doubled separator from ".../VORT/" + "/LOG/" is collapsed by AbsoluteForm, and the final
    // '/' it keeps lets FLogFile be formed by plain concatenation.
    return AbsoluteForm(GetBaseFolder(ProgramFolder) + "/LOG/");
}

// ---------------------------------------------------------------------------
// Construction and destruction

TLogger::TLogger(const std::string& ProgName, const std::string& ModuleName)
    : TLogger(ProgName, ModuleName, TLoggerEnvironment{}) {}

TLogger::TLogger(const std::string& ProgName, const std::string& ModuleName, TLoggerEnvironment Env)
    : FEnv(std::move(Env)) {
    // Any hook the caller leaves empty falls back to the platform's own; a caller-supplied one is
    // used as given.
    if (!FEnv.Now) FEnv.Now = [] { return std::chrono::system_clock::now(); };
    if (!FEnv.Counter) FEnv.Counter = platform::PerformanceCounter;
    if (!FEnv.WriteFile) FEnv.WriteFile = DefaultWriteFile;
    if (FEnv.ProgramPath.empty()) FEnv.ProgramPath = platform::ExecutablePath();
    // A caller's folder gets a trailing '/' because the flag files are found by appending their
    // names directly.
    FEnv.ProgramFolder = FEnv.ProgramFolder.empty() ? platform::ProgramFolder()
                                                    : WithTrailingSlash(FEnv.ProgramFolder);
    if (!FEnv.FirstParameter) FEnv.FirstParameter = [] { return platform::ParamStr(1); };
    if (FEnv.ConsoleDevice.empty()) FEnv.ConsoleDevice = "/dev/tty";
    if (!FEnv.OpenEventSource) FEnv.OpenEventSource = platform::RegisterEventSource;

    platform::OutputDebugString("TLogger.Create('" + ProgName + "', '" + ModuleName + "')");
    // The lock is held for the rest of construction, SetLogging and the folder cleanup included.
    std::lock_guard lock(FLock);

    // Writing is not permitted yet, so this only settles FActive: on when
    // DEBUG.flag exists.
    SetLogging(false);

    FAllowed = true;
    // "LOG_OFF" as the first argument, in any case, or a LOG_OFF.flag file in the program folder
    // forbids every output; WriteLog tests FAllowed first.
    if (AsciiUpper(FEnv.FirstParameter()) == "LOG_OFF") FAllowed = false;
    if (platform::FileExists(FEnv.ProgramFolder + "LOG_OFF.flag")) FAllowed = false;

    FFileOpen = false;
    FBytesWritten = 0;
    FMaxFileSize = kDefaultMaxFileSize;
    FMaxLevel = kDefaultMaxLevel;
    // Default prefix: timestamp, counter and subsystem; level, process id and thread id are off.
    FShowTimestamp = true;
    FShowCounter = true;
    FShowLevel = false;
    FShowSubsystem = true;
    FShowProcessId = false;
    FShowThreadId = false;
    // By default lines go only to the file, with their prefix.
    FLogToFile = true;
    FLogToStdOut = false;
    FLogToEventLog = false;
    FPrefixInFile = true;
    processLog = nullptr;
    processLogStr = nullptr;
    FEventLog.reset();
    FEventLogName = "Application";

    // The folder is computed and created before the names are checked, so an empty name still
    // leaves the folder behind.
    FLogFolder = GetLogFolder(FEnv.ProgramFolder);
    // Owner-only: the lines hold the numbers the user dials.
    platform::CreateFolderPath(FLogFolder, 0700);

    // Thrown from the constructor, so no logger exists afterwards and the destructor does not run.
    if (ProgName.empty()) throw std::invalid_argument(MsgEmptyProgName);
    FProgName = ProgName;
    if (ModuleName.empty()) throw std::invalid_argument(MsgEmptyModuleName);

    // Only a base name: MakeDatedFileName inserts the day and a number before the extension when a
    // file is opened.
    FLogFile = FLogFolder + ProgName + "_" + ModuleName + ".log";
    platform::OutputDebugString("FLogFile = '" + FLogFile + "'");
    platform::OutputDebugString("FLogFile = '" + FLogFolder + "'");

    // Removes the logs of earlier days for this program, and for its shorter prefix, at
    // construction.
    DeleteOldLogFiles(FLogFolder, ProgName);
}

TLogger::~TLogger() {
    try {
        // Turning logging off here writes the "Logging stopped" line, unless DEBUG.flag keeps
        // logging on.
        if (FActive) SetLogging(false);
        CloseLogFile();
    } catch (...) {
        // A destructor lets nothing out.
    }
    FEventLog.reset();
}

// ---------------------------------------------------------------------------
// Files

std::string TLogger::MakeDatedFileName() const {
    // E.g. ".../AB_CD.log" on day 45000 becomes ".../AB_CD[45000](0).log", or (1), (2)... when
    // those exist.
    const std::string day = TodayNumber(FEnv.Now());
    const auto slash = FLogFile.rfind('/');
    auto dot = FLogFile.rfind('.');
    // A dot that lies only in a folder name, or no dot at all, leaves the extension empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = FLogFile.size();
    const std::string stem = FLogFile.substr(0, dot) + "[" + day + "](";
    const std::string extension = FLogFile.substr(dot);
    // The first number with no file of that name wins; the counter has no upper bound.
    for (std::uint64_t n = 0;; ++n) {
        std::string name = stem + std::to_string(n) + ")" + extension;
        if (!platform::FileExists(name)) return name;
    }
}

// Deletes each Prefix*.log in Folder whose name does not contain today's day number; deletion
// failures are ignored.
void TLogger::DeleteOldLogFiles(const std::string& Folder, const std::string& Prefix) const {
    const std::string day = TodayNumber(FEnv.Now());
    std::vector<std::string> doomed;
    {
        std::error_code ec;
        std::filesystem::directory_iterator it(Folder, ec);
        const std::filesystem::directory_iterator end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The pattern Prefix*.log, matched without regard to case as the
            // folder search does, then the exact tests.
            if (name.size() < Prefix.size() + 4 || !StartsWithIgnoreCase(name, Prefix) ||
                !EndsWithIgnoreCase(name, ".log")) {
                continue;
            }
            // Beyond the case-free start test, the prefix must also occur somewhere in the name
            // with exact case.
            if (name.find(Prefix) == std::string::npos) continue;
            if (name.find(day) != std::string::npos) continue;
            doomed.push_back(name);
        }
    }
    // Names are gathered first and removed only after the folder walk has ended, so the iteration
    // is not disturbed by the deletions.
    for (const std::string& name : doomed) ::unlink((WithTrailingSlash(Folder) + name).c_str());

    // Other modules of a program "AB_CD" share the prefix "AB". An empty
    // part would match every log file of the folder: no repeat then.
    const auto underscore = Prefix.find('_');
    // "AB_CD" repeats with "AB", and "AB_CD_EF" also with "AB" since the first underscore counts;
    // "AB" then stops, having none.
    if (underscore != std::string::npos && underscore > 0) {
        DeleteOldLogFiles(Folder, Prefix.substr(0, underscore));
    }
}

void TLogger::OpenLogFile() {
    // Checked once without the lock for the common case, then again under it so that two threads
    // do not both open.
    if (FFileOpen) return;
    std::lock_guard lock(FLock);
    if (FFileOpen) return;

    // Runs on every open, so after a size roll-over or a restart the files of earlier days go.
    DeleteOldLogFiles(FLogFolder, FProgName);
    platform::UniqueFd fd;
    int error = 0;
    // Any error other than EWOULDBLOCK stops at once; after the last attempt fd is still invalid
    // and the error is EWOULDBLOCK.
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        const std::string name = MakeDatedFileName();
        fd = platform::OpenLogFileExclusive(name, error);
        // Held by another process: the name was taken meanwhile, choose the
        // next free number.
        if (fd.Valid() || error != EWOULDBLOCK) break;
    }
    // The exception goes up to WriteLog's catch-all, which then skips every output of that
    // message.
    if (!fd.Valid()) throw std::system_error(error, std::generic_category(), "OpenLogFile");

    // The count restarts for the new file; it is what the size cap in WriteLineToFile compares
    // against.
    FBytesWritten = 0;
    FFileHandle = std::move(fd);
    FFileOpen = true;
}

void TLogger::CloseLogFile() {
    if (!FFileOpen) return;
    std::lock_guard lock(FLock);
    // Tested again under the lock, so that two threads closing at once do
    // not close the handle twice.
    if (!FFileOpen) return;
    FFileOpen = false;
    // Reset releases the descriptor; FFileOpen is cleared first so that a later open starts over.
    FFileHandle.Reset();
}

std::uint32_t TLogger::BytesWritten() const {
    std::lock_guard lock(FLock);
    return FBytesWritten;
}

void TLogger::WriteToFile(std::string_view Text) {
    std::string line;
    // Room for the CR LF, so the line is built in one allocation.
    line.reserve(Text.size() + 2);
    line.append(Text);
    line.append("\r\n");
    WriteLineToFile(line);
}

void TLogger::WriteLineToFile(const std::string& Line) {
    // CloseLogFile and OpenLogFile lock FLock again while it is held here, which relies on FLock
    // letting the same thread re-enter.
    std::lock_guard lock(FLock);
    const std::uint64_t length = Line.size();
    // E.g. cap 100, 95 written, a 10-byte line: the file is closed and the line starts the next
    // one, which then counts 10; a single line larger than the cap still goes whole into a fresh
    // file.
    if (FBytesWritten + length > FMaxFileSize) CloseLogFile();
    OpenLogFile();

    // Grows before the write, whatever its result; saturates instead of
    // wrapping round, so the size test stays right.
    const std::uint64_t grown = FBytesWritten + length;
    FBytesWritten = grown > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(grown);

    std::size_t done = 0;
    int error = 0;
    while (done < Line.size()) {
        // Partial writes are continued from where they stopped; EINTR retries, a zero return gives
        // up on the rest.
        const long n = FEnv.WriteFile(FFileHandle.Get(), Line.data() + done, Line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Only a full disk switches file output off; SetLogToFile's notice then reaches the other
    // outputs only, since FLogToFile is already false. Other errors just drop the rest of this
    // line.
    if (done < Line.size() && error == ENOSPC) {
        SetLogToFile(false);
        CloseLogFile();
    }
}

// ---------------------------------------------------------------------------
// Writing a message

std::string TLogger::LevelText(std::int32_t Level) {
    // E.g. -1 gives "Warning:", -7 gives "Fatal Error:", 3 gives "Level 3:"; level 0 is "Level
    // 0:".
    if (Level == -1) return "Warning:";
    if (Level == -2) return "Error:";
    if (Level <= -3) return "Fatal Error:";
    return "Level " + std::to_string(Level) + ":";
}

std::string TLogger::CleanSubsystem(const std::string& Subsystem) {
    // Removing the first "ZN:" until none is left, in one pass: "ZN:" cannot
    // overlap itself, so the only new occurrences a removal can form are the
    // ones that end of the kept text and the next byte form, and those are
    // caught as each byte is added.
    std::string result;
    result.reserve(Subsystem.size());
    for (const char c : Subsystem) {
        // E.g. "ZZN:N:x": after "ZZN:" the tail is cut to "Z", then "N" and ":" form "ZN:" again,
        // leaving "", and the result is "x".
        result.push_back(c);
        const std::size_t n = result.size();
        if (n >= 3 && result[n - 3] == 'Z' && result[n - 2] == 'N' && result[n - 1] == ':') {
            result.resize(n - 3);
        }
    }
    return result;
}

TLogger::TStamp TLogger::TakeStamp(std::chrono::system_clock::time_point Moment) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Moment.time_since_epoch()).count();
    std::int64_t second = ms / 1000;
    // Floor division for moments before 1970: ms = -1 gives second -1 and milli 999.
    std::int64_t milli = ms % 1000;
    if (milli < 0) {
        milli += 1000;
        --second;
    }
    TStamp stamp{};
    {
        // The cache is shared across threads; local time is computed at most once for each new
        // second.
        std::lock_guard lock(FSecondCache.Lock);
        if (FSecondCache.Second != second) {
            const std::tm t =
                LocalTime(std::chrono::system_clock::time_point(std::chrono::seconds(second)));
            char* out = FSecondCache.Text;
            const int year = t.tm_year + 1900;
            // The text holds exactly four year digits, so other years throw into the caller's
            // catch-all.
            if (year < 0 || year > 9999) throw std::runtime_error("year out of range");
            Put2(out, year / 100);
            Put2(out + 2, year % 100);
            out[4] = '-';
            Put2(out + 5, t.tm_mon + 1);
            out[7] = '-';
            Put2(out + 8, t.tm_mday);
            out[10] = ' ';
            Put2(out + 11, t.tm_hour);
            out[13] = ':';
            Put2(out + 14, t.tm_min);
            out[16] = ':';
            Put2(out + 17, t.tm_sec);
            FSecondCache.DayNumber = SerialDay(year, static_cast<unsigned>(t.tm_mon + 1),
                                               static_cast<unsigned>(t.tm_mday));
            FSecondCache.SecondOfDay = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
            FSecondCache.Second = second;
        }
        // The first 19 characters, "YYYY-MM-DD hh:mm:ss", are the same for every message within
        // that second.
        std::copy(FSecondCache.Text, FSecondCache.Text + 19, stamp.Text);
        stamp.DayNumber = FSecondCache.DayNumber;
        // Milliseconds since local midnight, later turned into the day fraction handed to
        // processLog.
        stamp.MsOfDay = FSecondCache.SecondOfDay * 1000 + static_cast<std::int32_t>(milli);
    }
    stamp.Text[19] = '.';
    // E.g. milli 45 gives ".045"; the text is 23 characters plus its NUL.
    stamp.Text[20] = static_cast<char>('0' + milli / 100);
    Put2(stamp.Text + 21, static_cast<int>(milli % 100));
    stamp.Text[23] = '\0';
    return stamp;
}

void TLogger::Log(const std::string& Msg) {
    // Level 0 and an empty subsystem, so it passes unless FMaxLevel is negative.
    WriteLog(std::string(), 0, Msg);
}

void TLogger::WriteLog(const std::string& Subsystem, std::int32_t Level, const std::string& Msg) {
    // Negative levels pass whenever FMaxLevel is zero or more.
    if (!FActive || !FAllowed || Level > FMaxLevel) return;
    try {
        // Time and counter once per message, before the file is opened.
        const auto moment = FEnv.Now();
        const std::int64_t counter = FEnv.Counter();
        const TStamp stamp = TakeStamp(moment);

        // Opening before the line is built means a failed open throws and skips every output for
        // this message.
        if (FLogToFile) OpenLogFile();

        std::string line;
        // Room for the prefix, the possibly shortened message and its note, and the subsystem, so
        // the appends below do not reallocate.
        line.reserve(160 + std::min(Msg.size(), kMaxMessageLength + 48) + Subsystem.size());
        if (FShowTimestamp) {
            line.append(stamp.Text, 23);
            line.append("   ");
        }
        if (FShowCounter) {
            // The counter column is not padded, unlike the process and thread ids.
            AppendDecimal(line, counter);
            line.append("   ");
        }
        if (FShowProcessId) {
            AppendPaddedDecimal(line, platform::CurrentProcessId(), 7);
            line.append("    ");
        }
        if (FShowThreadId) {
            AppendPaddedDecimal(line, platform::CurrentThreadId(), 7);
            line.append("    ");
        }
        if (FShowLevel) {
            AppendPadded(line, LevelText(Level), 14);
            line.append("    ");
        }
        if (FShowSubsystem) {
            // CleanSubsystem only when "ZN:" occurs, so the common case pads the text as given to
            // 64 bytes.
            if (Subsystem.find("ZN:") == std::string::npos) {
                AppendPadded(line, Subsystem, 64);
            } else {
                AppendPadded(line, CleanSubsystem(Subsystem), 64);
            }
            line.append("    ");
        }
        // Where the message starts, for the file output without prefix.
        const std::size_t prefixLength = line.size();

        std::string shortened;
        if (Msg.size() > kMaxMessageLength) {
            // E.g. a 20000-byte message becomes "[SHORTENED - 20000 Bytes Total] " followed by its
            // first 10240 bytes.
            shortened = "[SHORTENED - " + std::to_string(Msg.size()) + " Bytes Total] ";
            shortened.append(Msg, 0, kMaxMessageLength);
        }
        const std::string& message = Msg.size() > kMaxMessageLength ? shortened : Msg;
        line.append(message);

        // The debug output gets the line without CR LF.
        platform::WriteDebugLine(line);

        // The file and the console take the line with its CR LF.
        line.append("\r\n");
        if (FLogToFile) {
            // A subsystem of exactly two spaces writes only an empty line to the file; the other
            // outputs still get the full line.
            if (Subsystem == "  ") {
                WriteLineToFile("\r\n");
            } else if (FPrefixInFile) {
                WriteLineToFile(line);
            } else {
                // The slice stops before the CR LF, which WriteToFile adds back.
                WriteToFile(std::string_view(line).substr(prefixLength, message.size()));
            }
        }
        if (FLogToStdOut) {
            const int error = platform::WriteConsole(line, FEnv.ConsoleDevice);
            // A console failure throws, so the event log and both callbacks miss this message.
            if (error != 0) throw std::system_error(error, std::generic_category(), "console");
        }
        // Event log and callbacks get the line without CR LF.
        line.resize(line.size() - 2);

        if (FLogToEventLog && FEventLog) FEventLog->Report(line);
        if (processLog) {
            // Day number plus the fraction of the day, e.g. noon on day 25569 gives 25569.5.
            const double dateTime = static_cast<double>(stamp.DayNumber) +
                                    static_cast<double>(stamp.MsOfDay) / 86400000.0;
            // The raw subsystem and the (possibly shortened) message, without the prefix.
            processLog(Subsystem, Level, dateTime, message);
        }
        if (processLogStr) processLogStr(line);
    } catch (...) {
        // The logger lets nothing out; the outputs not yet served miss this
        // message.
    }
}

// ---------------------------------------------------------------------------
// Switches

std::string TLogger::ProgramPath() const {
    return FEnv.ProgramPath;
}

bool TLogger::DebugFlagExists() const {
    // The flag file keeps logging on: SetLogging(false) leaves it active while it exists.
    return platform::FileExists(FEnv.ProgramFolder + "DEBUG.flag");
}

void TLogger::SetLogging(bool Active) {
    try {
        // With DEBUG.flag present, a request to stop falls through to the starting branch instead.
        if (!Active && !DebugFlagExists()) {
            if (FActive) {
                // Written while FActive is still true, so the stop notice itself goes out.
                WriteLog(kSubsystemLogging, 1,
                         "Logging stopped. [" + FLogFile + "] [" + ProgramPath() + "]");
            }
            FActive = false;
            return;
        }
        if (FActive) return;
        // Set before the notices so that WriteLog lets them through; a second start writes
        // nothing.
        FActive = true;
        WriteLog(kSubsystemLogging, 1, "Logging started. [" + ProgramPath() + "]");
        if (FLogToFile) {
            WriteLog(kSubsystemLogging, 2, "Writing log to Logfile is enabled. [" + FLogFile + "]");
        } else {
            WriteLog(kSubsystemLogging, 2, "Writing log to Logfile is disabled.");
        }
        WriteLog(kSubsystemLogging, 5,
                 FLogToStdOut ? "Writing log to StdOut is enabled."
                              : "Writing log to StdOut is disabled.");
        WriteLog(kSubsystemLogging, 5,
                 FLogToEventLog ? "Writing log to EventLog is enabled."
                                : "Writing log to EventLog is disabled.");
        if (processLog) {
            WriteLog(kSubsystemLogging, 5,
                     "Writing log to callback function processLog is enabled.");
        }
        if (processLogStr) {
            WriteLog(kSubsystemLogging, 5,
                     "Writing log to callback function processLogStr is enabled.");
        }
    } catch (...) {
        // Switching never fails towards the caller.
    }
}

void TLogger::SetLogToFile(bool Enabled) {
    try {
        // Disabling notes after clearing the flag, so the notice misses the file; enabling notes
        // after setting it, so the notice reaches the file.
        if (FLogToFile && !Enabled) {
            FLogToFile = false;
            WriteLog(kSubsystemLogging, 2, "Writing log to Logfile is disabled now.");
        } else if (!FLogToFile && Enabled) {
            FLogToFile = true;
            WriteLog(kSubsystemLogging, 2,
                     "Writing log to Logfile is enabled now. [" + FLogFile + "]");
        }
    } catch (...) {
        // As WriteLog: nothing leaves the logger.
    }
}

bool TLogger::OpenEventLog(const std::string& Name) {
    try {
        // The name is kept even when no source is obtained; the result tells whether one was.
        FEventLogName = Name;
        FEventLog = FEnv.OpenEventSource(Name);
        return FEventLog != nullptr;
    } catch (...) {
        FEventLog.reset();
        return false;
    }
}

// ---------------------------------------------------------------------------
// Start banner

std::string TLogger::FrameLine(const std::string& Text) {
    // Padded to 54 and closed with '|', so a line whose text fits is as wide as the 55-character
    // top and bottom borders.
    return util::PadRight("|     " + Text, 54) + "|";
}

std::string TLogger::GetPrintStartScreen() {
    std::string Text;
    try {
        const std::string exe = ProgramPath();
        // Without a ModulePath the file holding the logging code itself is reported.
        const std::string module =
            FEnv.ModulePath.empty()
                ? util::GetModulePathOfAddress(reinterpret_cast<const void*>(&LoggingCodeMarker))
                : FEnv.ModulePath;
        Text = "\r\n\r\n";
        Text += "//" + std::string(51, '*') + "\\\\" + "\r\n";
        Text += FrameLine("EXE: " + FileNamePart(exe) + " v" + util::GetFileVersionString(exe) +
                          " - STARTING") +
                "\r\n";
        // The MOD line appears only when the module differs from the executable, compared without
        // regard to ASCII case.
        if (AsciiUpper(exe) != AsciiUpper(module)) {
            Text += FrameLine("MOD: " + FileNamePart(module) + " v" +
                              util::GetFileVersionString(module)) +
                    "\r\n";
        }
        // The clock is read anew for each part, as the three are separate
        // questions to it.
        const std::string weekday = FormatTime(LocalTime(FEnv.Now()), "%A");
        const std::tm day = LocalTime(FEnv.Now());
        const std::string date =
            Printf("%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
        const std::tm clock = LocalTime(FEnv.Now());
        const std::string time =
            Printf("%02d:%02d:%02d", clock.tm_hour, clock.tm_min, clock.tm_sec);
        Text += FrameLine(weekday + ", " + date + " --- " + time) + "\r\n";
        Text += "\\\\" + std::string(51, '*') + "//" + "\r\n";
        Text += "\r\n\r\n";
        Text += std::string("** VERSION INFO ** ") + LibraryIdentification + "\r\n";
        Text += util::GetVersionInfoDump(module) + "\r\n";
    } catch (...) {
        // On an exception the error text follows whatever part of the banner was already built.
        Text += "Error in GetPrintStartScreen";
    }
    return Text;
}

void TLogger::PrintStartScreen() {
    // The whole banner is one level-0 message, so it is subject to the level test and the length
    // cut like any other.
    Log(GetPrintStartScreen());
}

}  // namespace logging
