// Stand-in until the dial flow lands: the handlers do nothing.
#include "app/MainForm.h"

namespace app {

void TRorIroz::WMHotkey() {}
void TRorIroz::DialNumber(const std::string&) {}
void TRorIroz::webBeforeNavigate2(const QString&, const QString&) {}
void TRorIroz::webNavigateComplete2(const QString&) {}
void TRorIroz::TimerGetResultTimer() {}
std::string TRorIroz::getHtmlString() { return "GET_URL_EXCEPTION"; }
void TRorIroz::ResetBrowser() {}
std::string UrlEncode(const std::string& Text) { return Text; }

}  // namespace app
