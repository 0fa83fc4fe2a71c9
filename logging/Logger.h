#pragma once
// TLogger: day-stamped log files, the line layout, switches, further outputs
// and the start banner. (Public face; the logging work fills in the rest.)
#include <cstdint>
#include <functional>
#include <string>

namespace logging {

class TLogger {
public:
    TLogger(const std::string& ProgName, const std::string& ModuleName);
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
};

}  // namespace logging
