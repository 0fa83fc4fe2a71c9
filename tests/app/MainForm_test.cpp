// The main window under fakes (offscreen platform): design values, the
// start-up order, the DEBUG switch, the layout, the single-instance guard,
// the autostart offer, the tray behaviour, closing and the session end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "logging/Logger.h"
#include "platform/process.h"
#include "tests/app/FakeDesktop.h"
#include "util/GetVersionInfo.h"

namespace {

namespace fs = std::filesystem;
using platform::FakeDialogs;
using platform::IInstanceGuard;

const QString kAutostartQuestion =
    QString::fromUtf8("Soll der Autostart für das Programm aktiviert werden (empfohlen)?");
const QString kExitQuestion = QStringLiteral("Wollen Sie das Programm wirklich beenden?");
const QString kAlreadyRunning = QString::fromUtf8("Das Programm läuft bereits.");

using apptest::Desktop;

class MainFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("rorIroz_mainform_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        // The window's logger writes below APPDATA.
        qputenv("APPDATA", QByteArray::fromStdString((folder_ / "appdata").string()));
        program_ = (folder_ / "rorIroz").string();
        platform::SetCommandLine({program_});
        app::SetExitRequested(false);
        desktop_ = std::make_unique<Desktop>();
        // Registered by default, so that most tests meet no question.
        desktop_->autostart.values["rorIroz"] = program_;
    }

    void TearDown() override {
        windows_.clear();
        app::SetExitRequested(false);
        platform::SetCommandLine(std::vector<std::string>{});
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    app::TRorIroz& NewWindow(Desktop& d) {
        windows_.push_back(std::make_unique<app::TRorIroz>(app::TRorIrozServices{
            d.instance, d.autostart, d.hotkeys, d.keyboard, d.clipboard, d.tray, d.dialogs,
            d.browser, d.sessionEnd, [](int) {}, program_}));
        return *windows_.back();
    }
    app::TRorIroz& Window() { return windows_.empty() ? NewWindow(*desktop_) : *windows_.front(); }
    Desktop& D() { return *desktop_; }

    // Runs the event loop until body has run and something ends it; returns
    // the exit code. A loop that nothing ends is ended with 7 after the
    // events that body caused were handled.
    static int RunLoop(const std::function<void()>& body) {
        QTimer::singleShot(0, [body] {
            body();
            QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        });
        return QCoreApplication::exec();
    }

    // Processes events until done() holds or 5 seconds passed (the platform
    // may deliver a resize later).
    static bool WaitUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }

    static QStringList Lines(const QPlainTextEdit* memo) {
        return memo->toPlainText().split(QLatin1Char('\n'));
    }

    fs::path folder_;
    std::string program_;
    std::unique_ptr<Desktop> desktop_;
    std::vector<std::unique_ptr<app::TRorIroz>> windows_;
};

TEST_F(MainFormTest, ComponentsCarryTheirDesignValues) {
    auto& w = Window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("VORTroriroz"));
    EXPECT_EQ(w.size(), QSize(707, 660));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(w.isVisible()) << "the window never shows itself";

    EXPECT_EQ(w.Memo1()->toPlainText(), QStringLiteral("Memo1"));
    EXPECT_EQ(w.Memo1()->geometry(), QRect(8, 312, 505, 322));
    EXPECT_EQ(w.Memo1()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w.Memo1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.Memo1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.ButtonClear()->text(), QStringLiteral("ButtonClear"));
    EXPECT_EQ(w.ButtonClear()->geometry(), QRect(615, 609, 75, 25));
    ASSERT_NE(w.Web(), nullptr);
    EXPECT_TRUE(w.isAncestorOf(w.Web()));
    EXPECT_NE(w.statusBar(), nullptr);

    for (QTimer* t : {w.HideTimer(), w.TimerGetResult()}) {
        EXPECT_FALSE(t->isActive());
        EXPECT_EQ(t->interval(), 1);
    }

    ASSERT_NE(w.TrayMenu(), nullptr);
    QStringList entries;
    for (const QAction* a : w.TrayMenu()->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Zeigen"), QStringLiteral("Beenden")}));
    EXPECT_EQ(D().tray.hint, QStringLiteral("VORTurlDial"));
    EXPECT_EQ(D().tray.menu, w.TrayMenu());
    EXPECT_TRUE(D().tray.visible);
    EXPECT_FALSE(D().tray.icon.isNull()) << "the program's icon is built in";
    EXPECT_FALSE(w.windowIcon().isNull());
}

TEST_F(MainFormTest, StartUpRunsItsStepsInOrder) {
    D().autostart.values.clear();  // not registered: the question comes
    D().dialogs.answers = {false};
    auto& w = Window();
    D().journal.clear();

    bool sawLoggerAndSwitch = false;
    D().instance.whileCreating = [&](const std::string&) {
        // Steps 4 and 5 come before the guard: a second instance logs too.
        sawLoggerAndSwitch = w.Logger() != nullptr && w.Memo1()->isHidden();
    };
    ASSERT_TRUE(w.FormCreate());

    const std::string caption = w.windowTitle().toStdString();
    EXPECT_EQ(caption, "VORTroriroz " + util::GetFileVersionString(program_));
    const std::uint32_t atom = D().hotkeys.atoms.at("VORTrorIrozHotkey");
    const platform::CallJournal expected = {
        "tray.SetHint " + caption,
        "instance.Create VORTroriroz",
        "autostart.OpenKey",
        "autostart.ReadValue rorIroz",
        "dialogs.Question " + kAutostartQuestion.toStdString(),
        "autostart.CloseKey",
        "hotkeys.GlobalAddAtom VORTrorIrozHotkey",
        "hotkeys.RegisterHotKey " + std::to_string(atom) + " 2 190",
    };
    EXPECT_EQ(D().journal, expected);
    EXPECT_TRUE(sawLoggerAndSwitch);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), w.windowTitle());
    ASSERT_EQ(D().hotkeys.registrations.size(), 1u);
    EXPECT_EQ(D().hotkeys.registrations[0].window, &w);
    EXPECT_TRUE(w.HideTimer()->isActive()) << "step 10";
}

struct DebugCase {
    std::vector<std::string> args;  // after the program name
    bool debug;
};

class MainFormDebugSwitch : public MainFormTest, public ::testing::WithParamInterface<DebugCase> {};

// DEBUG shows the log pane and shortens the browser by 400 pixels instead of
// 30; only the whole first argument counts, in any letter case.
TEST_P(MainFormDebugSwitch, DecidesPaneAndBrowserHeight) {
    std::vector<std::string> commandLine{program_};
    for (const auto& a : GetParam().args) commandLine.push_back(a);
    platform::SetCommandLine(commandLine);
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.show();
    EXPECT_EQ(w.DebugMode(), GetParam().debug);
    EXPECT_EQ(w.Memo1()->isVisible(), GetParam().debug);
    EXPECT_EQ(w.ButtonClear()->isVisible(), GetParam().debug);
    EXPECT_EQ(w.Web()->geometry(),
              GetParam().debug ? QRect(8, 8, 691, 260) : QRect(8, 8, 691, 630));
}

INSTANTIATE_TEST_SUITE_P(Arguments, MainFormDebugSwitch,
                         ::testing::Values(DebugCase{{"DEBUG"}, true}, DebugCase{{"debug"}, true},
                                           DebugCase{{"dEbUg", "more"}, true}, DebugCase{{}, false},
                                           DebugCase{{"DEBUGGING"}, false},
                                           DebugCase{{"DEBUG "}, false},
                                           DebugCase{{"-DEBUG"}, false},
                                           DebugCase{{"LOG_OFF", "DEBUG"}, false},
                                           DebugCase{{""}, false}));

// Resizing keeps the browser 8 pixels from the left, top and right edges;
// Memo1 and ButtonClear keep their distances to the bottom (and right) edges.
TEST_F(MainFormTest, LayoutFollowsTheClientArea) {
    platform::SetCommandLine({program_, "DEBUG"});
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.show();
    w.resize(900, 700);
    ASSERT_TRUE(WaitUntil([&] { return w.size() == QSize(900, 700); }));
    EXPECT_EQ(w.Web()->geometry(), QRect(8, 8, 884, 300));
    EXPECT_EQ(w.Memo1()->geometry(), QRect(8, 700 - 348, 505, 322));
    EXPECT_EQ(w.ButtonClear()->geometry(), QRect(900 - 92, 700 - 51, 75, 25));

    w.resize(300, 200);  // smaller than the browser's margins allow
    ASSERT_TRUE(WaitUntil([&] { return w.size() == QSize(300, 200); }));
    EXPECT_EQ(w.Web()->geometry(), QRect(8, 8, 284, 0));
}

TEST_F(MainFormTest, NormalLayoutAfterResize) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.show();
    w.resize(800, 500);
    ASSERT_TRUE(WaitUntil([&] { return w.size() == QSize(800, 500); }));
    EXPECT_EQ(w.Web()->geometry(), QRect(8, 8, 784, 470));
}

// A second start says so and ends: no autostart step, no settings, no
// hotkey, no hide timer; the first instance is not touched.
TEST_F(MainFormTest, SecondInstanceOnlyShowsItsMessage) {
    auto& first = Window();
    ASSERT_TRUE(first.FormCreate());
    const auto firstJournal = D().journal;

    Desktop second(D().instance.Objects());
    second.autostart.values.clear();  // would ask, if it got that far
    auto& w2 = NewWindow(second);
    second.journal.clear();
    EXPECT_FALSE(w2.FormCreate());

    ASSERT_EQ(second.dialogs.shown.size(), 1u);
    const auto& shown = second.dialogs.shown[0];
    EXPECT_EQ(shown.kind, FakeDialogs::Kind::Message);
    EXPECT_EQ(shown.text, kAlreadyRunning);
    EXPECT_EQ(shown.caption, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(second.autostart.opens, 0);
    EXPECT_EQ(second.hotkeys.atoms.size(), 0u);
    EXPECT_EQ(second.hotkeys.registerCalls, 0);
    EXPECT_FALSE(w2.HideTimer()->isActive());
    EXPECT_NE(w2.Logger(), nullptr) << "the second instance logs its start too";

    EXPECT_EQ(D().journal, firstJournal);
    EXPECT_EQ(D().hotkeys.registrations.size(), 1u);
    EXPECT_TRUE(D().dialogs.shown.empty());
}

// A guard that cannot be made at all does not stop the program.
TEST_F(MainFormTest, GuardWithoutHandleCarriesOn) {
    D().instance.forcedOutcome = IInstanceGuard::Outcome::NoHandle;
    auto& w = Window();
    EXPECT_TRUE(w.FormCreate());
    EXPECT_TRUE(D().dialogs.shown.empty());
    EXPECT_EQ(D().hotkeys.registrations.size(), 1u);
}

struct AutostartCase {
    const char* name;
    std::optional<std::string> stored;  // nothing: no value; "@": the program's path
    std::vector<bool> answers;
    bool asks;
    bool writes;
};

class MainFormAutostart : public MainFormTest,
                          public ::testing::WithParamInterface<AutostartCase> {};

TEST_P(MainFormAutostart, AsksAndWritesOnlyWhenNotRegistered) {
    const AutostartCase& c = GetParam();
    auto& values = D().autostart.values;
    values.clear();
    if (c.stored) values["rorIroz"] = *c.stored == "@" ? program_ : *c.stored;
    const auto before = values;
    D().dialogs.answers.assign(c.answers.begin(), c.answers.end());

    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());

    const auto& shown = D().dialogs.shown;
    ASSERT_EQ(shown.size(), c.asks ? 1u : 0u);
    if (c.asks) {
        EXPECT_EQ(shown[0].kind, FakeDialogs::Kind::Question);
        EXPECT_EQ(shown[0].text, kAutostartQuestion);
        EXPECT_EQ(shown[0].caption, w.windowTitle()) << "titled with the application title";
    }
    if (c.writes) {
        ASSERT_EQ(D().autostart.writes.size(), 1u);
        EXPECT_EQ(D().autostart.writes[0], std::make_pair(std::string("rorIroz"), program_));
    } else {
        EXPECT_TRUE(D().autostart.writes.empty());
        EXPECT_EQ(values, before);
    }
    EXPECT_EQ(D().autostart.opens, 1);
    EXPECT_EQ(D().autostart.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormAutostart,
    ::testing::Values(AutostartCase{"Registered", std::string("@"), {}, false, false},
                      AutostartCase{"Missing_Yes", std::nullopt, {true}, true, true},
                      AutostartCase{"Missing_No", std::nullopt, {false}, true, false},
                      AutostartCase{
                          "OtherPath_Yes", std::string("/opt/old/rorIroz"), {true}, true, true},
                      AutostartCase{"Empty_No", std::string(""), {false}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same path in other letter case is another path.
TEST_F(MainFormTest, AutostartComparesLetterCase) {
    std::string upper = program_;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    D().autostart.values = {{"rorIroz", upper}};
    D().dialogs.answers = {true};
    ASSERT_TRUE(Window().FormCreate());
    EXPECT_EQ(D().autostart.values.at("rorIroz"), program_);
}

// Answered No, the question comes again at the next start.
TEST_F(MainFormTest, AutostartNoAsksAgainNextStart) {
    D().autostart.values.clear();
    D().dialogs.answers = {false};
    ASSERT_TRUE(Window().FormCreate());
    windows_.clear();  // the first run ends

    Desktop next;
    next.autostart = D().autostart;
    next.autostart.journal = &next.journal;
    next.dialogs.answers = {true};
    ASSERT_TRUE(NewWindow(next).FormCreate());
    ASSERT_EQ(next.dialogs.shown.size(), 1u);
    EXPECT_EQ(next.dialogs.shown[0].text, kAutostartQuestion);
    EXPECT_EQ(next.autostart.values.at("rorIroz"), program_);
}

// A list that cannot be opened, or a value that cannot be written: start-up
// goes on, and the log says what happened.
TEST_F(MainFormTest, AutostartFailuresDoNotStopTheStart) {
    D().autostart.openResult = false;
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    EXPECT_TRUE(D().dialogs.shown.empty());
    EXPECT_EQ(D().hotkeys.registrations.size(), 1u);
    EXPECT_TRUE(Lines(w.Memo1()).last().startsWith(QStringLiteral("Autostart:")));

    Desktop other;
    other.autostart.writeThrows = true;
    other.dialogs.answers = {true};
    auto& w2 = NewWindow(other);
    ASSERT_TRUE(w2.FormCreate());
    EXPECT_EQ(other.autostart.closes, 1);
    EXPECT_TRUE(Lines(w2.Memo1()).last().contains(QStringLiteral("cannot write")));
    EXPECT_EQ(other.hotkeys.registrations.size(), 1u);
}

// A refused or failing hotkey registration is not reported; the program runs on.
TEST_F(MainFormTest, HotkeyFailureIsSilent) {
    D().hotkeys.registerResult = false;
    auto& w = Window();
    EXPECT_TRUE(w.FormCreate());
    EXPECT_TRUE(w.HideTimer()->isActive());

    Desktop other;
    other.hotkeys.throwOnRegister = "no display";
    other.autostart.values["rorIroz"] = program_;
    auto& w2 = NewWindow(other);
    EXPECT_TRUE(w2.FormCreate());
    EXPECT_TRUE(other.dialogs.shown.empty());
    EXPECT_TRUE(w2.HideTimer()->isActive());
}

TEST_F(MainFormTest, LogAppendsLinesAlsoWhileHidden) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    ASSERT_TRUE(w.Memo1()->isHidden());
    w.log("first line");
    w.log("zweite Zeile \xC3\xA4");
    w.log("");
    const QStringList lines = Lines(w.Memo1());
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), QStringLiteral("Memo1"));
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{QStringLiteral("first line"), QString::fromUtf8("zweite Zeile ä"),
                           QString()}));

    w.ButtonClear()->click();
    EXPECT_TRUE(w.Memo1()->toPlainText().isEmpty());
}

// The first tick of the hide timer hides the window and stops the timer.
TEST_F(MainFormTest, HideTimerHidesOnce) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.show();
    EXPECT_EQ(RunLoop([] {}), 7);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.HideTimer()->isActive());
}

// A click on the icon and "Zeigen" show the window, a minimised one as normal.
TEST_F(MainFormTest, TrayShowsTheWindow) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.hideTimerTimer();
    D().tray.Click();
    EXPECT_TRUE(w.isVisible());

    w.hide();
    w.TrayMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(w.isVisible());

    w.showMinimized();
    w.hide();
    D().tray.Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
}

// The close button only hides into the tray; the program runs on.
TEST_F(MainFormTest, CloseHidesIntoTheTray) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.HideTimer()->stop();
    w.show();
    EXPECT_EQ(RunLoop([&] { w.close(); }), 7);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(app::ExitRequested());
    EXPECT_TRUE(D().tray.visible);
    EXPECT_TRUE(D().dialogs.shown.empty());
}

TEST_F(MainFormTest, BeendenAnsweredNoChangesNothing) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.HideTimer()->stop();
    w.show();
    D().dialogs.answers = {false};
    EXPECT_EQ(RunLoop([&] { w.TrayMenu()->actions().at(1)->trigger(); }), 7);
    ASSERT_EQ(D().dialogs.shown.size(), 1u);
    EXPECT_EQ(D().dialogs.shown[0].kind, FakeDialogs::Kind::Question);
    EXPECT_EQ(D().dialogs.shown[0].text, kExitQuestion);
    EXPECT_EQ(D().dialogs.shown[0].caption, w.windowTitle());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(app::ExitRequested());
}

TEST_F(MainFormTest, BeendenAnsweredYesEndsTheProgram) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.hideTimerTimer();  // from the tray, with the window hidden
    D().dialogs.answers = {true};
    EXPECT_EQ(RunLoop([&] { w.BeendenClick(); }), 0);
    EXPECT_TRUE(app::ExitRequested());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(D().tray.visible) << "the icon goes with the window";
}

// Log-off, shutdown or SIGTERM: the program ends without a question.
TEST_F(MainFormTest, SessionEndEndsWithoutQuestion) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    w.HideTimer()->stop();
    w.show();
    EXPECT_EQ(RunLoop([&] { D().sessionEnd.EndSession(); }), 0);
    EXPECT_TRUE(app::ExitRequested());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(D().dialogs.shown.empty());
}

// The session ends while a start-up question is open (before the main loop):
// the question is answered by its escape button, so the start-up can finish
// and main can end the program.
TEST_F(MainFormTest, SessionEndClosesAnOpenQuestion) {
    auto& w = Window();
    QDialog question;
    QTimer::singleShot(0, [&] { D().sessionEnd.EndSession(); });
    EXPECT_EQ(question.exec(), QDialog::Rejected);
    EXPECT_TRUE(app::ExitRequested());
    EXPECT_FALSE(w.isVisible());
}

// A hotkey press reaches the window through its event dispatch and starts
// a capture, which first looks at the clipboard.
TEST_F(MainFormTest, HotkeyEventStartsTheDialFlow) {
    auto& w = Window();
    ASSERT_TRUE(w.FormCreate());
    using Op = platform::fakes::FakeClipboard::Op;
    ASSERT_EQ(D().clipboard.Calls(Op::CloseIfHeld), 0);
    D().hotkeys.Press();
    QCoreApplication::processEvents();
    EXPECT_EQ(D().clipboard.Calls(Op::CloseIfHeld), 1);
}

}  // namespace
