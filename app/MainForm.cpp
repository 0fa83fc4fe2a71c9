// The main window: its components, the start-up order, the single-instance
// guard, the autostart offer, the layout, the tray behaviour and the end of
// the program. The dial flow lives in DialFlow.cpp, the ties to version,
// logger and configuration in MainFormTies.cpp.
#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "app/uHotkeySupport.h"
#include "logging/Logger.h"
#include "platform/codepage.h"
#include "platform/process.h"

namespace app {
namespace {

bool g_exitRequested = false;

// Design values of the window.
constexpr const char* kDesignCaption = "VORTroriroz";
constexpr const char* kDesignTrayHint = "VORTurlDial";
constexpr int kClientWidth = 707;
constexpr int kClientHeight = 660;
constexpr QRect kMemoDesign{8, 312, 505, 322};    // anchored left and bottom
constexpr QRect kButtonDesign{615, 609, 75, 25};  // anchored right and bottom
constexpr QRect kWebDesign{8, 8, 585, 265};
constexpr int kStatusBarHeight = 19;

// Fixed identifiers.
constexpr const char* kInstanceName = "VORTroriroz";
constexpr const char* kHotkeyAtomName = "VORTrorIrozHotkey";
constexpr unsigned kHotkeyVirtualKey = platform::kVkOemPeriod;
constexpr unsigned kHotkeyModifiers = platform::kModControl;

const char* const kAlreadyRunning = "Das Programm läuft bereits.";
const char* const kAutostartQuestion =
    "Soll der Autostart für das Programm aktiviert werden (empfohlen)?";
const char* const kExitQuestion = "Wollen Sie das Programm wirklich beenden?";

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Dialogs belong to the window while it is shown; while it is hidden they
// stand on their own, so that they still appear on the screen.
QWidget* DialogParent(QWidget* window) {
    return window->isVisible() ? window : nullptr;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/rorIroz/rorIroz.png"));
}

}  // namespace

bool ExitRequested() {
    return g_exitRequested;
}
void SetExitRequested(bool value) {
    g_exitRequested = value;
}

TRorIroz::TRorIroz(TRorIrozServices services, QWidget* parent)
    : QMainWindow(parent), s_(std::move(services)) {
    setObjectName(QStringLiteral("RorIroz"));
    setWindowTitle(QString::fromUtf8(kDesignCaption));
    // System menu, minimise and close; no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());

    auto* client = new QWidget(this);
    setCentralWidget(client);

    memo1_ = new QPlainTextEdit(client);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setGeometry(kMemoDesign);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1_->setPlainText(QStringLiteral("Memo1"));

    buttonClear_ = new QPushButton(QStringLiteral("ButtonClear"), client);
    buttonClear_->setObjectName(QStringLiteral("ButtonClear"));
    buttonClear_->setGeometry(kButtonDesign);
    connect(buttonClear_, &QPushButton::clicked, this, [this] { BtnClearClick(); });

    if (QWidget* web = s_.browser.Widget()) {
        web->setParent(client);
        web->setObjectName(QStringLiteral("web"));
        web->setGeometry(kWebDesign);
    }

    statusBar1_ = new QStatusBar(this);
    statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar1_->setFixedHeight(kStatusBarHeight);
    setStatusBar(statusBar1_);

    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
    zeigen1_ = trayMenu_->addAction(QStringLiteral("Zeigen"));
    zeigen1_->setObjectName(QStringLiteral("Zeigen1"));
    beenden1_ = trayMenu_->addAction(QStringLiteral("Beenden"));
    beenden1_->setObjectName(QStringLiteral("Beenden1"));
    connect(zeigen1_, &QAction::triggered, this, [this] { S1Click(); });
    connect(beenden1_, &QAction::triggered, this, [this] { BeendenClick(); });

    hideTimer_ = new QTimer(this);
    hideTimer_->setObjectName(QStringLiteral("hideTimer"));
    hideTimer_->setInterval(1);
    connect(hideTimer_, &QTimer::timeout, this, [this] { hideTimerTimer(); });

    timerGetResult_ = new QTimer(this);
    timerGetResult_->setObjectName(QStringLiteral("TimerGetResult"));
    timerGetResult_->setInterval(1);
    connect(timerGetResult_, &QTimer::timeout, this, [this] { TimerGetResultTimer(); });

    // The platform objects outlive the window; their callbacks check that it
    // still exists.
    const QPointer<TRorIroz> self(this);
    s_.browser.onBeforeNavigate = [self](const QString& url, const QString& frame) {
        if (self) self->webBeforeNavigate2(url, frame);
    };
    s_.browser.onNavigateComplete = [self](const QString& url) {
        if (self) self->webNavigateComplete2(url);
    };
    s_.sessionEnd.onEndSession = [self] {
        if (self) self->WMQueryEndSession();
    };
    s_.tray.onClick = [self] {
        if (self) self->CoolTrayIcon1Click();
    };
    s_.tray.SetIcon(ProgramIcon());
    s_.tray.SetHint(QString::fromUtf8(kDesignTrayHint));
    s_.tray.SetContextMenu(trayMenu_);
    s_.tray.SetVisible(true);

    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    // The window is not shown here nor when the event loop starts: the user
    // sees the tray icon only, until he asks for the window.
}

QWidget* TRorIroz::Web() const {
    return s_.browser.Widget();
}

bool TRorIroz::FormCreate() {
    // 1. The caption gets the program's version.
    setWindowTitle(windowTitle() + QLatin1Char(' ') + FromUtf8(CaptionVersionSuffix()));
    // 2. and 3. Tray hint and application title follow the caption.
    s_.tray.SetHint(windowTitle());
    QGuiApplication::setApplicationDisplayName(windowTitle());
    // 4. The window's log.
    StartLogger();
    // 5. DEBUG as the first argument, in any letter case, shows the log pane.
    debugMode_ = platform::AnsiUpperCase(platform::ParamStr(1)) == "DEBUG";
    if (!debugMode_) {
        memo1_->hide();
        buttonClear_->hide();
    }
    // 6. One instance per user: a second one says so and ends; the first is
    // not told. When the guard cannot be made at all, this is the first.
    if (s_.instance.Create(kInstanceName) == platform::IInstanceGuard::Outcome::AlreadyExists) {
        s_.dialogs.Message(nullptr, QGuiApplication::applicationDisplayName(),
                           QString::fromUtf8(kAlreadyRunning));
        return false;
    }
    // 7.
    HandleAutostart();
    // 8. A fatal configuration error ends the program from in here.
    Loadconfig();
    // 9. A refused registration leaves the program without a hotkey and is
    // not reported; an error while registering is treated the same way.
    try {
        addHotkey(s_.hotkeys, this, kHotkeyAtomName, kHotkeyVirtualKey, kHotkeyModifiers);
    } catch (const HotkeyError&) {
    }
    // 10. Its first tick hides the window.
    hideTimer_->start();
    return true;
}

void TRorIroz::log(const std::string& Msg) {
    try {
        memo1_->appendPlainText(FromUtf8(Msg));
        if (logger_) logger_->Log(Msg);
    } catch (...) {
        // Logging never reports a failure to its caller.
    }
}

void TRorIroz::HandleAutostart() {
    const std::string& path = s_.executablePath;
    const std::string name = FileNameOf(path);
    if (name.empty()) return;  // no executable path: nothing to register
    if (!s_.autostart.OpenKey()) {
        log("Autostart: the autostart list cannot be opened.");
        return;
    }
    struct KeyCloser {
        platform::IAutostart& autostart;
        ~KeyCloser() { autostart.CloseKey(); }
    } closer{s_.autostart};

    const std::optional<std::string> value = s_.autostart.ReadValue(name);
    if (value && *value == path) return;  // registered; letter case counts
    if (!s_.dialogs.Question(DialogParent(this), QGuiApplication::applicationDisplayName(),
                             QString::fromUtf8(kAutostartQuestion))) {
        return;  // asked again at the next start
    }
    try {
        s_.autostart.WriteValue(name, path);
    } catch (const std::exception& e) {
        log(std::string("Autostart: not registered: ") + e.what());
    }
}

void TRorIroz::ArrangeBrowser() {
    QWidget* web = Web();
    if (web == nullptr) return;
    const int clientWidth = width();
    const int clientHeight = height();
    web->setGeometry(8, 8, std::max(0, clientWidth - 16),
                     std::max(0, clientHeight - (debugMode_ ? 400 : 30)));
}

void TRorIroz::BtnClearClick() {
    memo1_->clear();
}

void TRorIroz::CoolTrayIcon1Click() {
    // The tray icon's show operation: a minimised window comes back to
    // normal, becomes visible and comes to the front.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TRorIroz::S1Click() {
    CoolTrayIcon1Click();
}

void TRorIroz::BeendenClick() {
    if (!s_.dialogs.Question(DialogParent(this), windowTitle(), QString::fromUtf8(kExitQuestion))) {
        return;
    }
    SetExitRequested(true);
    try {
        close();
    } catch (...) {
        // Whatever goes wrong while closing, the user asked to end.
    }
}

void TRorIroz::hideTimerTimer() {
    hideTimer_->stop();
    hide();
}

void TRorIroz::WMQueryEndSession() {
    SetExitRequested(true);
    try {
        close();
    } catch (...) {
    }
}

bool TRorIroz::event(QEvent* e) {
    if (e->type() == platform::HotkeyEvent::EventType()) {
        WMHotkey();
        return true;
    }
    return QMainWindow::event(e);
}

// FormCloseQuery: while no exit was asked for, a close request only hides
// the window into the tray.
void TRorIroz::closeEvent(QCloseEvent* e) {
    if (!ExitRequested()) {
        e->ignore();
        hide();
        return;
    }
    e->accept();
    s_.tray.SetVisible(false);  // the icon goes with the window
    // A question still open would keep its own event loop, and with it the
    // program, running (before the main loop runs, quit() alone does not
    // end it): it is answered with its escape button.
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget* w : topLevels) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
    QCoreApplication::quit();
}

// FormResize: Memo1 keeps its distance to the bottom edge, ButtonClear to the
// bottom and right edges; the browser fills the space above.
void TRorIroz::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    const int clientWidth = width();
    const int clientHeight = height();
    memo1_->move(kMemoDesign.left(), clientHeight - (kClientHeight - kMemoDesign.top()));
    buttonClear_->move(clientWidth - (kClientWidth - kButtonDesign.left()),
                       clientHeight - (kClientHeight - kButtonDesign.top()));
    ArrangeBrowser();
}

void TRorIroz::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    ArrangeBrowser();
}

}  // namespace app
