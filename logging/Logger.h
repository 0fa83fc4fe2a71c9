// Logger: files, writing, outputs and start banner.
#pragma once
// TLogger: day-stamped log files in a per-user folder with roll-over and
// clean-up, the line layout, the switches, the console, event-log and
// callback outputs, and the start banner.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log_platform.h"

namespace logging {

// Once at program start, before any logger exists: crash reports (a
// backtrace on the debugger output for an uncaught exception or a fatal
// signal). Further calls do nothing.
void StartExceptionTracking();

// The one-line identification of this library in the start banner.
inline constexpr const char* LibraryIdentification = "rorIroz logging library 1.0";

// Messages of the constructor's exceptions.
extern const char* const MsgEmptyProgName;    // M1
extern const char* const MsgEmptyModuleName;  // M2

// What a logger takes from its surroundings. Every member left empty takes
// the running process's own: the wall clock, the performance counter,
// write(2), the executable and its folder, the first command-line parameter,
// the controlling terminal and syslog. Tests put fakes here.
struct TLoggerEnvironment {
    // The current moment; its local date also gives the day number of the
    // file names.
    std::function<std::chrono::system_clock::time_point()> Now;
    // The high-resolution performance counter.
    std::function<std::int64_t()> Counter;
    // Writes to the open log file, with write(2)'s result and errno.
    std::function<long(int Fd, const char* Data, std::size_t Size)> WriteFile;
    // Full path of the running executable.
    std::string ProgramPath;
    // Folder of the running executable, where LOG_OFF.flag and DEBUG.flag
    // are looked for.
    std::string ProgramFolder;
    // The file that holds the logging code (the banner's MOD line).
    std::string ModulePath;
    // The first command-line parameter.
    std::function<std::string()> FirstParameter;
    // Where the console output goes when the standard output is not open.
    std::string ConsoleDevice;
    // Registers an event source of the given name.
    std::function<std::unique_ptr<platform::EventSource>(const std::string& Name)> OpenEventSource;
};

// processLog receives the subsystem as passed to WriteLog, the level, the
// moment of the message as a date-time value (days since 30 December 1899,
// the time of day as the fraction, local time) and the message.
using TProcessLog = std::function<void(const std::string& Subsystem, std::int32_t Level,
                                       double DateTime, const std::string& Msg)>;
// processLogStr receives the finished line (prefix and message, no line end).
using TProcessLogStr = std::function<void(const std::string& Line)>;

class TLogger {
  public:
    // Throws std::invalid_argument (MsgEmptyProgName / MsgEmptyModuleName)
    // when a name is empty.
    TLogger(const std::string& ProgName, const std::string& ModuleName);
    TLogger(const std::string& ProgName, const std::string& ModuleName, TLoggerEnvironment Env);
    virtual ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void SetLogging(bool Active);
    void SetLogToFile(bool Enabled);
    void Log(const std::string& Msg);
    void WriteLog(const std::string& Subsystem, std::int32_t Level, const std::string& Msg);
    void CloseLogFile();
    void PrintStartScreen();
    std::string GetPrintStartScreen();

    // Registers the event source Name for the event-log output and keeps the
    // name in FEventLogName; the source is released at destruction. False
    // when no source could be registered.
    bool OpenEventLog(const std::string& Name);

    static std::string LevelText(std::int32_t Level);
    static std::string CleanSubsystem(const std::string& Subsystem);
    static std::string FrameLine(const std::string& Text);
    // The name the next log file would get: today's dated name with the
    // lowest free number.
    std::string MakeDatedFileName() const;

    // State, for the owner and for tests.
    bool Active() const { return FActive; }
    bool Allowed() const { return FAllowed; }
    bool LogToFile() const { return FLogToFile; }
    bool FileOpen() const { return FFileOpen; }
    std::uint32_t BytesWritten() const;
    const std::string& LogFile() const { return FLogFile; }
    const std::string& LogFolder() const { return FLogFolder; }
    const std::string& ProgName() const { return FProgName; }
    const std::string& EventLogName() const { return FEventLogName; }

  protected:
    void OpenLogFile();
    void WriteToFile(std::string_view Text);
    void DeleteOldLogFiles(const std::string& Folder, const std::string& Prefix) const;

  private:
    // The fields, in their order. The switches are public settings; they may
    // be changed at any time and take effect with the next message.
    platform::UniqueFd FFileHandle;
    std::atomic<bool> FFileOpen{false};
    std::uint32_t FBytesWritten = 0;

  public:
    std::uint32_t FMaxFileSize = 0;

  private:
    // Guards opening, writing and closing of the file.
    mutable std::recursive_mutex FLock;
    std::atomic<bool> FActive{false};
    std::atomic<bool> FAllowed{false};
    std::string FLogFile;
    std::string FLogFolder;
    std::string FEventLogName;
    std::unique_ptr<platform::EventSource> FEventLog;
    std::string FProgName;

  public:
    std::int32_t FMaxLevel = 0;
    bool FShowLevel = false;
    bool FShowProcessId = false;
    bool FShowThreadId = false;
    bool FLogToStdOut = false;

  private:
    std::atomic<bool> FLogToFile{false};

  public:
    bool FLogToEventLog = false;
    bool FShowSubsystem = false;
    bool FShowTimestamp = false;
    bool FShowCounter = false;
    bool FPrefixInFile = false;
    TProcessLog processLog;
    TProcessLogStr processLogStr;

  private:
    // A local time stamp, taken once per message.
    struct TStamp {
        char Text[24];           // "yyyy-mm-dd hh:nn:ss.zzz"
        std::int64_t DayNumber;  // days since 30 December 1899
        std::int32_t MsOfDay;
    };
    TStamp TakeStamp(std::chrono::system_clock::time_point Moment);
    void WriteLineToFile(const std::string& Line);
    std::string ProgramPath() const;
    bool DebugFlagExists() const;

    TLoggerEnvironment FEnv;

    // The local date and time of the last whole second formatted, so that
    // the time zone rules run once a second, not once a line.
    struct TSecondCache {
        std::mutex Lock;
        std::int64_t Second = INT64_MIN;
        char Text[20] = {};
        std::int64_t DayNumber = 0;
        std::int32_t SecondOfDay = 0;
    };
    TSecondCache FSecondCache;
};

// Log and WriteLog through a logger pointer that may be null: a null logger
// writes nothing.
inline void Log(TLogger* Logger, const std::string& Msg) {
    if (Logger) Logger->Log(Msg);
}
inline void WriteLog(TLogger* Logger, const std::string& Subsystem, std::int32_t Level,
                     const std::string& Msg) {
    if (Logger) Logger->WriteLog(Subsystem, Level, Msg);
}

// The folders and names of the log files.
// GetLogFolder: <base folder>/LOG/, absolute, ending with '/'.
std::string GetLogFolder(const std::string& ProgramFolder);
// GetBaseFolder: $APPDATA/VORT/ when APPDATA holds more than blanks, else
// GetFallbackFolder.
std::string GetBaseFolder(const std::string& ProgramFolder);
// GetFallbackFolder: the per-user application-data folder + VORT/ when it
// names the user; else the all-users folder + VORT/ when that exists; else
// the program's folder.
std::string GetFallbackFolder(const std::string& ProgramFolder);
// Days from 30 December 1899 to the local date of Moment, in decimal.
std::string TodayNumber(std::chrono::system_clock::time_point Moment);
// Days from 30 December 1899 to the given date of the proleptic Gregorian
// calendar.
std::int64_t SerialDay(std::int64_t Year, unsigned Month, unsigned Day);

}  // namespace logging
