// The window's ties to the version information, its logger and the
// configuration. Stand-ins until those are wired: no logger, default settings.
#include "app/MainForm.h"
#include "logging/Logger.h"
#include "util/GetVersionInfo.h"

namespace app {

std::string TRorIroz::CaptionVersionSuffix() { return util::GetFileVersionString(s_.executablePath); }

void TRorIroz::StartLogger() {}

void TRorIroz::Loadconfig() {
    urlString_ = "https://dial-service.example.invalid/morvenk/info/vort/vort_dial_html?zielnummer=<DESTNUMBER>";
    errorUrl_ = "loginError";
    loginOkUrl_ = "aussendienst";
}

void TRorIroz::StopLogger() {}

// Here, where the logger's type is complete.
TRorIroz::~TRorIroz() = default;

}  // namespace app
