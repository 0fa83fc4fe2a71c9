// The dial flow: capture the marked text with a simulated Ctrl+C, open the
// dial address in the embedded browser and report the service's answer.
#include <QString>
#include <QTimer>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/MainForm.h"
#include "app/uHotkeySupport.h"
#include "util/TextReplace.h"

namespace app {

namespace {

constexpr int kCaptureAttempts = 50;
constexpr int kCapturePauseMs = 25;
constexpr int kBalloonSeconds = 10;
constexpr const char* kPlaceholder = "<DESTNUMBER>";
constexpr const char* kUnreadable = "GET_URL_EXCEPTION";

// A page whose text stays unreadable this long (in timer ticks times the
// timer's interval) ends the polling: the service or the renderer is gone.
constexpr int kUnreadablePageLimitMs = 3000;

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return !needle.empty() && haystack.find(needle) != std::string::npos;
}

// Whether the byte passes through the encoding unchanged.
constexpr bool IsUrlSafe(unsigned char c) {
    return c == '*' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '@' ||
           (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c == '|';
}

// Holds the clipboard open for one read and closes it on every path.
class ClipboardSession {
  public:
    explicit ClipboardSession(platform::IClipboard& clipboard) : clipboard_(clipboard) {
        clipboard_.Open();
    }
    ~ClipboardSession() {
        try {
            clipboard_.Close();
        } catch (...) {
            // Closing is best effort; the next capture closes it anyway.
        }
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;

  private:
    platform::IClipboard& clipboard_;
};

// Resets a flag when the scope ends.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

}  // namespace

std::string UrlEncode(const std::string& Text) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string result;
    result.reserve(Text.size() * 3);
    for (const char ch : Text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) break;
        if (IsUrlSafe(c)) {
            result.push_back(ch);
        } else if (c == ' ') {
            result.push_back('+');
        } else {
            result.push_back('%');
            result.push_back(kHex[c >> 4]);
            result.push_back(kHex[c & 0x0F]);
        }
    }
    return result;
}

void TRorIroz::WMHotkey() {
    // The key routines dispatch pending messages while they wait for the key
    // state, so a second press can arrive here in the middle of a capture. A
    // nested capture would save our own emptied clipboard as the user's text
    // and overwrite the user's text with it at the end: ignore the press.
    if (capturing_) {
        log("Hotkey ignored: capture in progress");
        return;
    }
    const FlagScope capturing(capturing_);

    // The user's text once it is saved, until it is back on the clipboard.
    std::optional<std::string> previous;
    try {
        s_.clipboard.CloseIfHeld();
        previous = s_.clipboard.AsText();
        // The user's clipboard may hold anything (passwords included): log
        // its size only.
        log("Clipboard before: [" + std::to_string(previous->size()) + " bytes]");
        s_.clipboard.SetAsText("");
        std::string captured = s_.clipboard.AsText();
        int attempts = 0;
        while (captured.empty() && attempts < kCaptureAttempts) {
            log("Begin " + std::to_string(attempts));
            try {
                ++attempts;
                log("Begin Simulate Ctrl-C");
                swichKeyOn(s_.keyboard, platform::kVkControl);
                swichKeyOn(s_.keyboard, platform::kVkC);
                swichKeyOff(s_.keyboard, platform::kVkC);
                swichKeyOff(s_.keyboard, platform::kVkControl);
                swichKeyOff(s_.keyboard, platform::kVkShift);
            } catch (...) {
                log("except");
            }
            s_.pause(kCapturePauseMs);
            try {
                const ClipboardSession session(s_.clipboard);
                captured = s_.clipboard.AsText();
            } catch (...) {
                log("except asText");
            }
        }
        log("code: restore");
        s_.clipboard.SetAsText(*previous);
        previous.reset();
        if (!captured.empty()) {
            log("Success, found Number: " + captured);
            s_.tray.ShowBalloon(QString::fromUtf8("Wähle..."),
                                QString::fromUtf8("Wähle Nummer \"") + Q(captured) + "\"",
                                platform::BalloonIcon::Info, kBalloonSeconds);
            DialNumber(captured);
        } else {
            log("Error dialing: Clipboard empty or nothing marked.");
        }
    } catch (...) {
        log("Global");
        if (previous) {
            // The clipboard was emptied (or was about to be): give the user
            // the text back, whatever failed.
            try {
                s_.clipboard.CloseIfHeld();
                s_.clipboard.SetAsText(*previous);
                log("Clipboard restored");
            } catch (...) {
                log("Clipboard restore failed");
            }
        }
    }
}

void TRorIroz::DialNumber(const std::string& Number) {
    const std::string encoded = UrlEncode(Number);
    const std::string address = util::ReplacePlaceholder(kPlaceholder, urlString_, encoded);
    log("Opening " + address);
    currentNumber_ = Number;
    s_.browser.Navigate(Q(address));
}

void TRorIroz::webBeforeNavigate2(const QString& url, const QString& frame) {
    try {
        log("TRorIroz.webBeforeNavigate2 " + Utf8(url) + Utf8(frame));
    } catch (...) {
        log("TRorIroz.webBeforeNavigate2 exception");
    }
}

void TRorIroz::webNavigateComplete2(const QString& url) {
    try {
        const std::string address = Utf8(url);
        log("Done:" + address);
        if (Contains(address, errorUrl_)) {
            s_.tray.ShowBalloon(QString::fromUtf8("Nicht eingeloggt"),
                                QString::fromUtf8("Bitte loggen Sie sich ein, um zu wählen."),
                                platform::BalloonIcon::Error, kBalloonSeconds);
            S1Click();
        } else if (Contains(address, loginOkUrl_)) {
            log("sucessfully logged in");
            s_.tray.ShowBalloon(QString::fromUtf8("Login erfolgreich"),
                                QString::fromUtf8("Sie haben sich erfolgreich eingeloggt."),
                                platform::BalloonIcon::Info, kBalloonSeconds);
            ResetBrowser();
        } else {
            unreadableTicks_ = 0;
            timerGetResult_->start();
        }
    } catch (...) {
        log("TRorIroz.webNavigateComplete2 exception");
    }
}

void TRorIroz::TimerGetResultTimer() {
    try {
        const std::string text = getHtmlString();
        log("HTML: " + text);
        if (text == kUnreadable) {
            // Read again on the next tick, but not for ever.
            ++unreadableTicks_;
            const int interval = timerGetResult_->interval() > 0 ? timerGetResult_->interval() : 1;
            if (unreadableTicks_ < kUnreadablePageLimitMs / interval) return;
            log("Unknown state.");
        } else if (text == "0") {
            s_.tray.ShowBalloon(QString::fromUtf8("Wahl erfolgreich"),
                                QString::fromUtf8("Die Wahl der Nummer \"") + Q(currentNumber_) +
                                    QString::fromUtf8("\" wurde ausgeführt."),
                                platform::BalloonIcon::Info, kBalloonSeconds);
            log("Call Success");
            ResetBrowser();
        } else if (text == "1") {
            s_.tray.ShowBalloon(
                QString::fromUtf8("Wahl fehlgeschlagen"),
                QString::fromUtf8("Wahl der Nummer \"") + Q(currentNumber_) +
                    QString::fromUtf8("\" fehlgeschlagen. Haben Sie eine gültige Nummer gewählt?"),
                platform::BalloonIcon::Error, kBalloonSeconds);
            log("Call Failed");
            ResetBrowser();
        } else {
            log("Unknown state.");
        }
    } catch (...) {
        log("TRorIroz.TimerGetResultTimer exception");
    }
    timerGetResult_->stop();
    unreadableTicks_ = 0;
}

std::string TRorIroz::getHtmlString() {
    try {
        const std::string text = Utf8(s_.browser.DocumentBodyText());
        // Every byte of a UTF-8 multi-byte sequence is above 32, so trimming
        // bytes never cuts a character.
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
        while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
        return text.substr(begin, end - begin);
    } catch (...) {
        log("TRorIroz.getHtmlString exception");
        return kUnreadable;
    }
}

void TRorIroz::ResetBrowser() {
    s_.browser.Navigate(QStringLiteral("about:blank"));
}

}  // namespace app
