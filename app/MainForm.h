#pragma once
// The program's only window: tray icon, hotkey, dial flow and log pane.
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/services.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace logging {
class TLogger;
}

namespace app {

// One flag for the whole process: while false, closing the window only hides
// it; once true, a close request ends the program.
bool ExitRequested();
void SetExitRequested(bool value);

// Everything the window takes from its platform. The window owns none of it.
struct TRorIrozServices {
    platform::IInstanceGuard& instance;
    platform::IAutostart& autostart;
    platform::IHotkeys& hotkeys;
    platform::IKeyboard& keyboard;
    platform::IClipboard& clipboard;
    platform::ITrayIcon& tray;
    platform::IDialogs& dialogs;
    platform::IBrowser& browser;
    platform::ISessionEnd& sessionEnd;
    // Blocks the GUI thread for the given milliseconds.
    std::function<void(int milliseconds)> pause;
    // Full path of the running executable.
    std::string executablePath;
};

class TRorIroz : public QMainWindow {
    Q_OBJECT

  public:
    explicit TRorIroz(TRorIrozServices services, QWidget* parent = nullptr);
    ~TRorIroz() override;

    // Runs the start-up sequence. Returns false when this instance must end
    // at once (second instance, fatal configuration error).
    bool FormCreate();

    // Appends Msg to the log pane (also while hidden) and hands it to the logger.
    void log(const std::string& Msg);

    // --- start-up and window (tray, autostart, layout) ---
    void HandleAutostart();
    void ArrangeBrowser();
    void BtnClearClick();
    void CoolTrayIcon1Click();
    void S1Click();
    void BeendenClick();
    void hideTimerTimer();
    // Session end: log-off, shutdown or a terminating signal.
    void WMQueryEndSession();

    // --- dial flow ---
    void WMHotkey();
    void DialNumber(const std::string& Number);
    void webBeforeNavigate2(const QString& url, const QString& frame);
    void webNavigateComplete2(const QString& url);
    void TimerGetResultTimer();
    std::string getHtmlString();
    void ResetBrowser();

    // --- state, readable by tests ---
    bool DebugMode() const { return debugMode_; }
    const std::string& UrlString() const { return urlString_; }
    const std::string& ErrorUrl() const { return errorUrl_; }
    const std::string& LoginOkUrl() const { return loginOkUrl_; }
    const std::string& CurrentNumber() const { return currentNumber_; }
    QPlainTextEdit* Memo1() const { return memo1_; }
    QPushButton* ButtonClear() const { return buttonClear_; }
    QWidget* Web() const;
    QTimer* HideTimer() const { return hideTimer_; }
    QTimer* TimerGetResult() const { return timerGetResult_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    logging::TLogger* Logger() const { return logger_.get(); }

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;    // FormCloseQuery
    void resizeEvent(QResizeEvent* e) override;  // FormResize
    void showEvent(QShowEvent* e) override;      // FormShow

  private:
    // Ties to version, logger and configuration, at their places of FormCreate.
    std::string CaptionVersionSuffix();  // step 1
    void StartLogger();                  // step 4
    void Loadconfig();                   // step 8; false result of CloseConfig ends start-up
    void StopLogger();                   // FormDestroy

    TRorIrozServices s_;
    std::unique_ptr<logging::TLogger> logger_;

    QPlainTextEdit* memo1_ = nullptr;
    QPushButton* buttonClear_ = nullptr;
    QStatusBar* statusBar1_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* zeigen1_ = nullptr;
    QAction* beenden1_ = nullptr;
    QTimer* hideTimer_ = nullptr;
    QTimer* timerGetResult_ = nullptr;

    bool debugMode_ = false;
    std::string urlString_;
    std::string errorUrl_;
    std::string loginOkUrl_;
    std::string currentNumber_;

    bool capturing_ = false;   // a capture is running (its key routines process messages)
    int unreadableTicks_ = 0;  // result ticks in a row whose page text was unreadable
};

// The dial address template until a configuration names the dial service.
extern const char* const kDefaultUrlString;

// Percent-encodes Text byte by byte for the dial address.
std::string UrlEncode(const std::string& Text);

}  // namespace app
