// The program's entry: the application object first (every message box needs
// it, also the configuration's), then the start of the modules, the platform
// services, the main window and the message loop.
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <chrono>
#include <cstdio>
#include <thread>

#include <QMessageBox>

#include "app/MainForm.h"
#include "config/q4Config.h"
#include "logging/Logger.h"
#include "platform/desktop/autostart_xdg.h"
#include "platform/desktop/clipboard_qt.h"
#include "platform/desktop/dialogs_qt.h"
#include "platform/desktop/instance_guard.h"
#include "platform/desktop/session_end.h"
#include "platform/desktop/tray_qt.h"
#include "platform/desktop/x11_hotkeys.h"
#include "platform/desktop/x11_keyboard.h"
#include "platform/process.h"
#include "platform/webengine/webengine_browser.h"
#include "util/TextReplace.h"

namespace {

// Key grabs and key injection are X11 facilities: the program runs on Qt's
// xcb platform, in a Wayland session through XWayland. An explicit
// QT_QPA_PLATFORM (tests: offscreen) is left alone.
bool ChooseX11Platform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs(
            "rorIroz: no X11 display (DISPLAY is not set); the program needs an X11 "
            "session or XWayland.\n",
            stderr);
        return false;
    }
    return true;
}

// Qt WebEngine refuses to start as root with its sandbox on. Only then is it
// switched off; an ordinary user always keeps the sandbox.
void AllowBrowserAsRoot() {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Module start, step 1: the configuration library reads its files before any
// window exists (its messages need the application object).
void StartConfiguration() {
    config::StartConfigLibrary(
        /*consoleProcess=*/false, [](const std::string& caption, const std::string& text) {
            // The exit hook may report after the application object is gone.
            if (QApplication::instance() == nullptr) {
                std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
                return;
            }
            QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption),
                            QString::fromUtf8(text), QMessageBox::Ok);
            box.setWindowModality(Qt::ApplicationModal);
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            box.exec();
        });
}

// Module start, step 3: the exception tracking switched on by the logging
// library (a terminate handler and a fatal-signal handler).
void StartExceptionTracking() {
    logging::StartExceptionTracking();
}

}  // namespace

int main(int argc, char** argv) {
    platform::SetCommandLine(argc, argv);
    if (!ChooseX11Platform()) return 1;
    AllowBrowserAsRoot();

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rorIroz"));
    // The program lives in the tray: a hidden window is not the end.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts (the Yes/No buttons of the questions) in the user's
    // language, as the system's own dialogs would show them.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }

    // Module start, in this order.
    StartConfiguration();
    util::BuildUpperCaseTable();  // step 2: the text-replacement unit
    StartExceptionTracking();

    platform::FlockInstanceGuard instance;
    platform::XdgAutostart autostart;
    platform::XcbHotkeys hotkeys;
    platform::XTestKeyboard keyboard;
    platform::QtClipboard clipboard;
    platform::QtTrayIcon tray;
    platform::QtDialogs dialogs;
    platform::WebEngineBrowser browser;
    platform::SignalSessionEnd sessionEnd;

    app::TRorIroz window(app::TRorIrozServices{
        instance,
        autostart,
        hotkeys,
        keyboard,
        clipboard,
        tray,
        dialogs,
        browser,
        sessionEnd,
        [](int milliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        },
        platform::ExecutablePath(),
    });
    // A fatal configuration error ends the start-up inside FormCreate: the
    // exception unwinds to here, the window is destroyed on the way out (its
    // logger writes the stop line) and the program ends with the error's code.
    config::SetFatalStopHandler([](int exitCode) { throw config::FatalConfigStop{exitCode}; });
    try {
        if (!window.FormCreate()) return 0;  // second instance: its message was shown
    } catch (const config::FatalConfigStop& stop) {
        return stop.exitCode;
    }
    // The session may have ended while a start-up question was open.
    if (app::ExitRequested()) return 0;
    return application.exec();
}
