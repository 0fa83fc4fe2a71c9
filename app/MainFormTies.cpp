// The window's ties to the version information, its logger and the
// configuration, at their places of the start-up order and at its end.
#include "app/MainForm.h"
#include "config/q4Config.h"
#include "logging/Logger.h"
#include "util/GetVersionInfo.h"

namespace app {

// The dial address template used until a configuration names the real dial
// service. The host is deliberately unresolvable, so that an unconfigured
// program cannot send a number anywhere.
const char* const kDefaultUrlString =
    "https://dial-service-not-configured.invalid/morvenk/info/vort/"
    "vort_dial_html?zielnummer=<DESTNUMBER>";

std::string TRorIroz::CaptionVersionSuffix() {
    return util::GetFileVersionString(s_.executablePath);
}

void TRorIroz::StartLogger() {
    logger_ = std::make_unique<logging::TLogger>("VORT", "rorIroz");
    logger_->SetLogging(true);
    logger_->PrintStartScreen();
}

void TRorIroz::Loadconfig() {
    // CloseConfig must run whatever a request does; after a fatal error it
    // ends the start-up by throwing config::FatalConfigStop (see main).
    try {
        urlString_ = config::GetConfigStr("UrlString", kDefaultUrlString);
        errorUrl_ = config::GetConfigStr("ErrorUrl", "loginError");
        loginOkUrl_ = config::GetConfigStr("LoginOkUrl", "aussendienst");
    } catch (...) {
        config::CloseConfig();
        throw;
    }
    config::CloseConfig();
}

void TRorIroz::StopLogger() {
    // Destroying the logger writes its stop line and closes its file.
    logger_.reset();
}

// FormDestroy.
TRorIroz::~TRorIroz() {
    StopLogger();
}

}  // namespace app
