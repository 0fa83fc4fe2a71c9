// The dial flow under fakes: capture, dial address, browser events, result
// polling, and the URL encoding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "config/q4Config.h"
#include "platform/desktop/fake_dial.h"
#include "platform/desktop/fakes.h"

namespace {

namespace fs = std::filesystem;
using platform::BalloonIcon;
using platform::fakes::FakeBrowser;
using platform::fakes::FakeClipboard;
using platform::fakes::FakeDialKeyboard;
using Op = FakeClipboard::Op;
using Lines = std::vector<std::string>;

// The dial-address template written into each test's configuration. The window replaces
// "<DESTNUMBER>" with the encoded number, which is why every expected address is kAddressPrefix
// plus that number.
constexpr const char* kTemplate =
    "http://dial.test/morvenk/info/vort/vort_dial_html?zielnummer=<DESTNUMBER>";
// The template cut just before its placeholder, so an expected address is this prefix followed by
// the encoded number.
constexpr const char* kAddressPrefix =
    "http://dial.test/morvenk/info/vort/vort_dial_html?zielnummer=";
// The clipboard's content before each press. Its size appears as "Clipboard before: [11 bytes]",
// and the tests expect this text back on the clipboard after every capture.
constexpr const char* kPrevious = "user's text";  // 11 bytes

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// Configuration for one Start. An unset optional writes no line, so the window keeps its default.
// An empty string writes an empty value, which EmptyAddressSettingsNeverMatch relies on.
struct Settings {
    std::string urlString = kTemplate;
    std::optional<std::string> errorUrl;    // nothing: not in the file (default)
    std::optional<std::string> loginOkUrl;  // nothing: not in the file (default)
};

// A configuration value as a string literal: quoted, quotes doubled.
std::string Literal(const std::string& value) {
    // Builds a quoted literal for the configuration file.
    std::string out = "'";
    for (const char c : value) {
        out += c;
        // Doubling a quote keeps it inside the literal, so it's becomes 'it''s'.
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// One window under fakes, started through its whole start-up sequence with
// a configuration file of its own.
class DialFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name make the folder unique, so parallel runs and different
        // tests never share a configuration or APPDATA.
        folder_ = fs::temp_directory_path() /
                  ("rorIroz_dialflow_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        // Points APPDATA into the test folder, so anything the window keeps under APPDATA lies in
        // the folder that TearDown removes.
        qputenv("APPDATA", QByteArray::fromStdString((folder_ / "appdata").string()));
        clipboard.SetText(kPrevious);
        // Passes each injected key to the fake clipboard. This lets it count the Ctrl+C copies
        // (Copies) and place the copyAt text for the matching copy.
        keyboard.onInput = [this](const platform::KeyboardInput& in) { clipboard.ObserveKey(in); };
    }

    void TearDown() override {
        // The window goes first, while the folder it was started from still exists.
        window.reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(folder_, ec);
    }

    void Start(const Settings& settings = {}) {
        const fs::path program = folder_ / "dialflowprog";
        // The configuration file sits beside the program path and shares its stem. The UrlString
        // assertion below confirms that this is the file that was read.
        std::ofstream cfg(folder_ / "dialflowprog.cfg");
        cfg << "UrlString := " << Literal(settings.urlString) << "\n";
        if (settings.errorUrl) cfg << "ErrorUrl := " << Literal(*settings.errorUrl) << "\n";
        if (settings.loginOkUrl) cfg << "LoginOkUrl := " << Literal(*settings.loginOkUrl) << "\n";
        cfg.close();
        // Any message from the configuration reader fails the test, so a file it complains about
        // cannot pass silently.
        config::SetMessageOutput(false, [](const std::string&, const std::string& text) {
            ADD_FAILURE() << "configuration message: " << text;
        });
        config::InitConfig(program.string());
        // Gives the fake autostart an entry for this program under its file name.
        autostart.values[program.filename().string()] = program.string();
        window = std::make_unique<app::TRorIroz>(app::TRorIrozServices{
            instance, autostart, hotkeys, keyboard, clipboard, tray, dialogs, browser, sessionEnd,
            [this](int ms) { pauses.push_back(ms); }, program.string()});
        // ASSERT aborts the test here if start-up fails, before any later step uses the window.
        ASSERT_TRUE(window->FormCreate());
        ASSERT_EQ(window->UrlString(), settings.urlString);
        window->hideTimerTimer();  // as its first tick would
        // Start-up lines are excluded, so Log() shows only what the test itself causes.
        Mark();
    }

    // Log lines from here on.
    void Mark() { mark_ = AllLines().size(); }
    Lines Log() const {
        // min keeps the start iterator inside the vector if the memo now holds fewer lines than
        // when Mark ran.
        Lines all = AllLines();
        return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, all.size())),
                     all.end());
    }
    Lines AllLines() const {
        Lines lines;
        const QString text = window->Memo1()->toPlainText();
        // Splitting on '\n' gives one entry per memo line. An empty memo still yields one empty
        // line.
        for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(Utf8(l));
        return lines;
    }

    // A hotkey press as it reaches the window: through its event dispatch.
    void PressHotkey() {
        // Hotkey id 1, delivered through the window's event handler. sendEvent is synchronous, so
        // the whole capture has run when PressHotkey returns.
        platform::HotkeyEvent e(1);
        QCoreApplication::sendEvent(window.get(), &e);
    }

    // Runs result ticks as the timer would, at most max of them.
    int Tick(int max = 1) {
        int n = 0;
        // Stops as soon as the timer is inactive. The return value is therefore how many ticks ran
        // before polling ended; for example, Tick(limit) returning 1 means the first tick ended
        // it.
        while (n < max && window->TimerGetResult()->isActive()) {
            window->TimerGetResultTimer();
            ++n;
        }
        return n;
    }

    // A completed dial navigation with the given page text.
    void DialAndAnswer(const std::string& number, std::optional<QString> body) {
        // copyAt is keyed by copy count. Using Copies()+1 makes the number appear on the very next
        // copy, so it is dialled in the first attempt of this press, however many copies earlier
        // presses made.
        clipboard.copyAt[clipboard.Copies() + 1] = number;
        PressHotkey();
        // Set after the press and before completion, so the completed navigation's page text is
        // this body. nullopt makes the text unreadable.
        browser.body = std::move(body);
        browser.CompleteLast();
    }

    std::vector<std::string> Balloons() const {
        // One string per balloon, "title | text | icon as int | timeout seconds", so a whole
        // sequence compares in one EXPECT.
        std::vector<std::string> out;
        for (const auto& b : tray.balloons) {
            out.push_back(Utf8(b.title) + " | " + Utf8(b.text) + " | " +
                          std::to_string(static_cast<int>(b.icon)) + " | " +
                          std::to_string(b.timeoutSeconds));
        }
        return out;
    }

    // The fakes handed to every window through TRorIrozServices. Tests adjust them between
    // presses.
    platform::FakeInstanceGuard instance;
    platform::FakeAutostart autostart;
    platform::FakeHotkeys hotkeys;
    FakeDialKeyboard keyboard;
    FakeClipboard clipboard;
    platform::FakeTrayIcon tray;
    platform::FakeDialogs dialogs;
    FakeBrowser browser;
    platform::FakeSessionEnd sessionEnd;
    // Every pause the window asked for, in milliseconds, in order.
    std::vector<int> pauses;
    std::unique_ptr<app::TRorIroz> window;

  private:
    fs::path folder_;
    // Count of memo lines at the last Mark; Log() starts there.
    std::size_t mark_ = 0;
};

// The log of fifty attempts that copied nothing: each attempt i logs "Begin i", then "Begin
// Simulate Ctrl-C".
Lines NothingMarkedAttempts() {
    Lines lines;
    for (int i = 0; i < 50; ++i) {
        lines.push_back("Begin " + std::to_string(i));
        lines.push_back("Begin Simulate Ctrl-C");
    }
    return lines;
}

// Takes a by value and appends b, so nested calls build a log without named temporaries.
Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ------------------------------------------------------------------ capture

TEST_F(DialFlowTest, NumberCopiedAtFirstAttemptIsDialled) {
    Start();
    clipboard.copyAt[1] = "0891234";
    PressHotkey();

    // One attempt, then the restore, then the dial. The number is logged raw, and the address is
    // logged encoded.
    EXPECT_EQ(Log(), (Lines{"Clipboard before: [11 bytes]", "Begin 0", "Begin Simulate Ctrl-C",
                            "code: restore", "Success, found Number: 0891234",
                            std::string("Opening ") + kAddressPrefix + "0891234"}));
    EXPECT_EQ(Balloons(),
              (std::vector<std::string>{"Wähle... | Wähle Nummer \"0891234\" | 1 | 10"}));
    // A single 25 ms pause follows the single attempt.
    EXPECT_EQ(pauses, (std::vector<int>{25}));
    // Ctrl down, C down, C up, Ctrl up, Shift up.
    std::vector<std::pair<unsigned, std::uint32_t>> keys;
    for (const auto& in : keyboard.inputs) keys.emplace_back(in.wVk, in.dwFlags);
    // 0x11, 0x43 and 0x10 are the Windows virtual keys for Ctrl, C and Shift; flag 2 marks a key
    // release.
    EXPECT_EQ(keys, (std::vector<std::pair<unsigned, std::uint32_t>>{
                        {0x11, 0}, {0x43, 0}, {0x43, 2}, {0x11, 2}, {0x10, 2}}));
    // The first write empties the clipboard before copying; the second puts the user's text back.
    EXPECT_EQ(clipboard.writes, (std::vector<std::string>{"", kPrevious}));
    EXPECT_EQ(clipboard.Text(), kPrevious);
    // Every open was matched by a close.
    EXPECT_EQ(clipboard.OpenCount(), 0);
    ASSERT_EQ(browser.navigations.size(), 1u);
    EXPECT_EQ(Utf8(browser.navigations[0]), std::string(kAddressPrefix) + "0891234");
    EXPECT_EQ(window->CurrentNumber(), "0891234");
    // Polling waits for a completed navigation, which this test never reports.
    EXPECT_FALSE(window->TimerGetResult()->isActive());
}

TEST_F(DialFlowTest, NothingMarkedGivesUpAfterFiftyAttemptsAndRestoresTheClipboard) {
    Start();
    // With no copyAt entry, no copy ever yields text.
    PressHotkey();

    EXPECT_EQ(Log(),
              Concat(Concat({"Clipboard before: [11 bytes]"}, NothingMarkedAttempts()),
                     {"code: restore", "Error dialing: Clipboard empty or nothing marked."}));
    // All fifty attempts ran, each with its 25 ms pause.
    EXPECT_EQ(pauses, std::vector<int>(50, 25));
    EXPECT_EQ(clipboard.Copies(), 50);
    EXPECT_EQ(clipboard.Text(), kPrevious);
    EXPECT_TRUE(browser.navigations.empty());
    EXPECT_TRUE(tray.balloons.empty());
}

TEST_F(DialFlowTest, TextFoundOnlyInTheFiftiethAttemptIsDialled) {
    Start();
    clipboard.copyAt[50] = "112";
    PressHotkey();

    const Lines log = Log();
    ASSERT_GE(log.size(), 4u);
    // The tail reads "Begin 49", "Begin Simulate Ctrl-C", "code: restore", "Success…", "Opening…".
    // The fiftieth attempt is numbered 49, because attempts count from 0.
    EXPECT_EQ(log[log.size() - 5], "Begin 49");
    EXPECT_EQ(log[log.size() - 3], "code: restore");
    EXPECT_EQ(log[log.size() - 2], "Success, found Number: 112");
    EXPECT_EQ(log.back(), std::string("Opening ") + kAddressPrefix + "112");
    EXPECT_EQ(clipboard.Text(), kPrevious);
}

TEST_F(DialFlowTest, RefusedKeyInjectionLogsExceptAndTheNextAttemptPressesAgain) {
    Start();
    int cPresses = 0;
    // Refuses only the first C key-down, so exactly one attempt fails at injection.
    keyboard.refuse = [&](const platform::KeyboardInput& in) {
        return in.wVk == 0x43 && in.dwFlags == 0 && ++cPresses == 1;
    };
    clipboard.copyAt[1] = "0891234";  // the first Ctrl+C that gets through
    PressHotkey();

    EXPECT_EQ(Log(), (Lines{"Clipboard before: [11 bytes]", "Begin 0", "Begin Simulate Ctrl-C",
                            "except", "Begin 1", "Begin Simulate Ctrl-C", "code: restore",
                            "Success, found Number: 0891234",
                            std::string("Opening ") + kAddressPrefix + "0891234"}));
    // The refused press skipped the rest of that attempt's keys; its pause and
    // read still ran.
    EXPECT_EQ(keyboard.inputs.size(), 2u + 5u);
    // Both attempts paused, including the one whose key was refused.
    EXPECT_EQ(pauses, (std::vector<int>{25, 25}));
}

TEST_F(DialFlowTest, FailedClipboardReadInAnAttemptLogsExceptAsTextAndClosesTheClipboard) {
    Start();
    // AsText: 1 the user's text, 2 the check after emptying, 3 the first attempt.
    clipboard.FailAt(Op::AsText, 3);
    // Set for both copies, so the second attempt finds the number whether or not the failed read's
    // copy is counted.
    clipboard.copyAt[1] = "0891234";
    clipboard.copyAt[2] = "0891234";
    PressHotkey();

    EXPECT_EQ(Log(), (Lines{"Clipboard before: [11 bytes]", "Begin 0", "Begin Simulate Ctrl-C",
                            "except asText", "Begin 1", "Begin Simulate Ctrl-C", "code: restore",
                            "Success, found Number: 0891234",
                            std::string("Opening ") + kAddressPrefix + "0891234"}));
    EXPECT_EQ(clipboard.OpenCount(), 0);
    // Even after the failed read, every open had its close.
    EXPECT_EQ(clipboard.Calls(Op::Open), clipboard.Calls(Op::Close));
}

TEST_F(DialFlowTest, FailedClipboardOpenInAnAttemptLogsExceptAsText) {
    Start();
    // The very first open fails. The log still shows the saved text's size, and the first attempt
    // then logs "except asText".
    clipboard.FailAt(Op::Open, 1);
    // The second copy, made by attempt 1, carries the number.
    clipboard.copyAt[2] = "0891234";
    PressHotkey();

    const Lines log = Log();
    EXPECT_EQ(Lines(log.begin(), log.begin() + 5),
              (Lines{"Clipboard before: [11 bytes]", "Begin 0", "Begin Simulate Ctrl-C",
                     "except asText", "Begin 1"}));
    EXPECT_EQ(clipboard.OpenCount(), 0);
    EXPECT_EQ(window->CurrentNumber(), "0891234");
}

// The previous text is never written to the log, only its size.
TEST_F(DialFlowTest, ThePreviousClipboardTextIsLoggedAsItsSizeOnly) {
    Start();
    // Seven ASCII bytes plus the two UTF-8 bytes of "ä" make 9.
    clipboard.SetText("geheim \xC3\xA4");  // 9 bytes
    PressHotkey();
    const Lines log = Log();
    EXPECT_EQ(log.front(), "Clipboard before: [9 bytes]");
    // Each log line is checked for the text itself, not only the first line.
    for (const auto& line : log) EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
}

// Failures outside the attempts end the handling with "Global"; once the
// user's text was saved it is put back on every one of these paths.
TEST_F(DialFlowTest, GlobalFailuresRestoreTheSavedClipboardText) {
    struct Case {
        const char* name;
        std::vector<std::pair<Op, int>> failures;
        Lines log;
        std::string clipboardAfter;
    };
    // FailAt ordinals: SetAsText 1 is the emptying write, 2 the restore, 3 its retry. When the
    // very first read fails, nothing was saved or changed, so only "Global" is logged. If both
    // restore writes fail, the emptied clipboard stays empty.
    const std::vector<Case> cases = {
        {"reading the user's text", {{Op::AsText, 1}}, {"Global"}, kPrevious},
        {"emptying the clipboard",
         {{Op::SetAsText, 1}},
         {"Clipboard before: [11 bytes]", "Global", "Clipboard restored"},
         kPrevious},
        {"the check after emptying",
         {{Op::AsText, 2}},
         {"Clipboard before: [11 bytes]", "Global", "Clipboard restored"},
         kPrevious},
        {"the restore itself, once",
         {{Op::SetAsText, 2}},
         Concat(Concat({"Clipboard before: [11 bytes]"}, NothingMarkedAttempts()),
                {"code: restore", "Global", "Clipboard restored"}),
         kPrevious},
        {"the restore, twice",
         {{Op::SetAsText, 2}, {Op::SetAsText, 3}},
         Concat(Concat({"Clipboard before: [11 bytes]"}, NothingMarkedAttempts()),
                {"code: restore", "Global", "Clipboard restore failed"}),
         ""},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case restarts the call counts that the FailAt ordinals refer to.
        clipboard = FakeClipboard(kPrevious);
        for (const auto& [op, n] : c.failures) clipboard.FailAt(op, n);
        // Each case compares only its own log lines.
        Mark();
        PressHotkey();
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(clipboard.Text(), c.clipboardAfter);
        EXPECT_TRUE(browser.navigations.empty());
    }
}

// The key routines dispatch pending messages; a press that arrives then is
// ignored, and the running capture still restores the user's text.
TEST_F(DialFlowTest, HotkeyDuringACaptureIsIgnored) {
    Start();
    int nested = 0;
    // The counter makes only the first dispatch press again, so the nested press cannot recurse.
    keyboard.onProcessMessages = [&] {
        if (nested++ == 0) PressHotkey();
    };
    clipboard.copyAt[1] = "0891234";
    PressHotkey();

    const Lines log = Log();
    EXPECT_EQ(Lines(log.begin(), log.begin() + 4),
              (Lines{"Clipboard before: [11 bytes]", "Begin 0", "Begin Simulate Ctrl-C",
                     "Hotkey ignored: capture in progress"}));
    // The nested press restored nothing of its own; the running capture restores once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "code: restore"), 1);
    EXPECT_EQ(clipboard.Text(), kPrevious);
    EXPECT_EQ(browser.navigations.size(), 1u);

    // Once the capture is over, the next press works again.
    keyboard.onProcessMessages = nullptr;
    // The next copy of this new press carries "112".
    clipboard.copyAt[clipboard.Copies() + 1] = "112";
    PressHotkey();
    EXPECT_EQ(window->CurrentNumber(), "112");
}

// ------------------------------------------------------------- dial address

TEST_F(DialFlowTest, ThePlaceholderIsReplacedOnceInAnyLetterCase) {
    struct Case {
        std::string urlString;
        std::string opened;
    };
    // "+49 89" encodes as %2B49+89. A lowercase placeholder is still replaced. Only the first of
    // two placeholders is replaced. A template without one is opened unchanged.
    const std::vector<Case> cases = {
        {"http://d.test/dial?nr=<destnumber>&x=1", "http://d.test/dial?nr=%2B49+89&x=1"},
        {"http://d.test/dial?a=<DESTNUMBER>&b=<DESTNUMBER>",
         "http://d.test/dial?a=%2B49+89&b=<DESTNUMBER>"},
        {"http://d.test/dial?nr=", "http://d.test/dial?nr="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlString);
        window.reset();
        instance = platform::FakeInstanceGuard();  // the previous window's "process" ended
        browser.navigations.clear();
        // Each case needs a new window, because the template is read from the configuration at
        // start.
        Start({c.urlString, std::nullopt, std::nullopt});
        clipboard.copyAt[clipboard.Copies() + 1] = "+49 89";
        PressHotkey();
        EXPECT_EQ(Log().back(), "Opening " + c.opened);
        ASSERT_EQ(browser.navigations.size(), 1u);
        EXPECT_EQ(Utf8(browser.navigations[0]), c.opened);
    }
}

TEST_F(DialFlowTest, ATrailingLineBreakIsDialledEncodedAndKeptInTheNumber) {
    Start();
    clipboard.copyAt[1] = "089 1234\r\n";
    PressHotkey();
    ASSERT_EQ(browser.navigations.size(), 1u);
    // The space becomes "+" and CR LF becomes %0D%0A. The kept number and the balloon show the raw
    // text, line break included.
    EXPECT_EQ(Utf8(browser.navigations[0]), std::string(kAddressPrefix) + "089+1234%0D%0A");
    EXPECT_EQ(window->CurrentNumber(), "089 1234\r\n");
    EXPECT_EQ(Utf8(tray.balloons.at(0).text), "Wähle Nummer \"089 1234\r\n\"");
}

// ------------------------------------------------------------ browser events

TEST_F(DialFlowTest, NavigationStartIsLoggedWithItsFrameName) {
    Start();
    browser.FireBeforeNavigate("http://d.test/a?b=1", "");
    browser.FireBeforeNavigate("http://d.test/c", "rechts");
    EXPECT_EQ(Log(), (Lines{"TRorIroz.webBeforeNavigate2 http://d.test/a?b=1",
                            "TRorIroz.webBeforeNavigate2 http://d.test/crechts"}));
}

TEST_F(DialFlowTest, LoginPageShowsTheWindowAndTheErrorBalloonAndStartsNoPolling) {
    Start();
    ASSERT_FALSE(window->isVisible());
    // Under the default address settings, this completed address counts as the login page.
    browser.FireNavigateComplete("http://d.test/morvenk/loginError?x=aussendienst");
    EXPECT_EQ(Log(), (Lines{"Done:http://d.test/morvenk/loginError?x=aussendienst"}));
    EXPECT_EQ(Balloons(),
              (std::vector<std::string>{
                  "Nicht eingeloggt | Bitte loggen Sie sich ein, um zu wählen. | 3 | 10"}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->TimerGetResult()->isActive());
    EXPECT_TRUE(browser.navigations.empty());
}

TEST_F(DialFlowTest, LoginSuccessConfirmsAndResetsTheBrowser) {
    Start();
    // Under the default settings, this address counts as a successful login. The browser is reset
    // to about:blank and the window hidden.
    browser.FireNavigateComplete("http://d.test/morvenk/aussendienst/start");
    EXPECT_EQ(Log(),
              (Lines{"Done:http://d.test/morvenk/aussendienst/start", "sucessfully logged in"}));
    EXPECT_EQ(Balloons(),
              (std::vector<std::string>{
                  "Login erfolgreich | Sie haben sich erfolgreich eingeloggt. | 1 | 10"}));
    EXPECT_EQ(browser.navigations, (std::vector<QString>{"about:blank"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->TimerGetResult()->isActive());
}

TEST_F(DialFlowTest, LetterCaseCountsInTheAddressTests) {
    Start();
    // Upper-case variants do not match either address test. The completion is then handled as an
    // ordinary page, which starts polling.
    browser.FireNavigateComplete("http://d.test/LOGINERROR/AUSSENDIENST");
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_TRUE(window->TimerGetResult()->isActive());
}

TEST_F(DialFlowTest, EmptyAddressSettingsNeverMatch) {
    // With both settings empty, an address containing both default parts still matches neither
    // test: an empty setting never matches.
    Start({kTemplate, "", ""});
    browser.FireNavigateComplete("http://d.test/morvenk/loginError/aussendienst");
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->TimerGetResult()->isActive());
}

// ------------------------------------------------------------------ results

TEST_F(DialFlowTest, ResultPageText) {
    struct Case {
        QString body;
        Lines logTail;  // after "HTML: "
        std::vector<std::string> balloons;
        bool reset;
    };
    // Page text is trimmed of whitespace before it is judged, so " \r\n 0 \n\t" counts as "0"
    // (success) and "\n \n" is logged as empty. Anything other than exactly "0" or "1" is an
    // unknown state, which shows no balloon and does not reset the browser, yet still ends the
    // polling.
    const std::vector<Case> cases = {
        {" \r\n 0 \n\t",
         {"HTML: 0", "Call Success"},
         {"Wahl erfolgreich | Die Wahl der Nummer \"089 1234\" wurde ausgeführt. | 1 | 10"},
         true},
        {"1",
         {"HTML: 1", "Call Failed"},
         {"Wahl fehlgeschlagen | Wahl der Nummer \"089 1234\" fehlgeschlagen. Haben Sie eine "
          "gültige Nummer gewählt? | 3 | 10"},
         true},
        {"00", {"HTML: 00", "Unknown state."}, {}, false},
        {"0 1", {"HTML: 0 1", "Unknown state."}, {}, false},
        {"", {"HTML: ", "Unknown state."}, {}, false},
        {"\n \n", {"HTML: ", "Unknown state."}, {}, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.body));
        // All cases use the same window. Each dial completes before the balloons, navigations and
        // mark are cleared, so only the tick's effects are compared.
        DialAndAnswer("089 1234", c.body);
        tray.balloons.clear();
        browser.navigations.clear();
        Mark();
        ASSERT_TRUE(window->TimerGetResult()->isActive());
        EXPECT_EQ(Tick(), 1);
        EXPECT_EQ(Log(), c.logTail);
        EXPECT_EQ(Balloons(), c.balloons);
        EXPECT_EQ(browser.navigations,
                  c.reset ? std::vector<QString>{"about:blank"} : std::vector<QString>{});
        EXPECT_FALSE(window->TimerGetResult()->isActive());
    }
}

TEST_F(DialFlowTest, AfterAResultTheBlankPageEndsThePolling) {
    Start();
    DialAndAnswer("0891234", "0");
    Tick();
    browser.body = "";
    // The result reset the browser to about:blank. Completing that page starts polling again, and
    // its empty text is an unknown state that ends polling after one tick.
    browser.CompleteLast();  // about:blank
    EXPECT_EQ(Tick(), 1);
    const Lines log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Lines(log.end() - 4, log.end()),
              (Lines{"TRorIroz.webBeforeNavigate2 about:blank", "Done:about:blank",
                     "HTML: ", "Unknown state."}));
    EXPECT_FALSE(window->TimerGetResult()->isActive());
}

TEST_F(DialFlowTest, UnreadablePageIsReadAgainUntilItBecomesReadable) {
    Start();
    DialAndAnswer("0891234", std::nullopt);
    Mark();
    // An unreadable page logs the exception and GET_URL_EXCEPTION on each tick, and polling
    // continues.
    EXPECT_EQ(Tick(5), 5);
    Lines expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("TRorIroz.getHtmlString exception");
        expected.push_back("HTML: GET_URL_EXCEPTION");
    }
    EXPECT_EQ(Log(), expected);
    EXPECT_TRUE(window->TimerGetResult()->isActive());

    // Once the page becomes readable, the next tick reads "0" and finishes the call.
    browser.body = "0";
    EXPECT_EQ(Tick(), 1);
    EXPECT_EQ(Log().back(), "Call Success");
    EXPECT_FALSE(window->TimerGetResult()->isActive());
}

// Bounded: three seconds' worth of ticks at the timer's interval.
TEST_F(DialFlowTest, PageThatNeverBecomesReadableEndsThePollingAfterThreeSeconds) {
    Start();
    // The number of ticks in three seconds; an interval of 100 ms would give 30.
    const int limit = 3000 / window->TimerGetResult()->interval();
    DialAndAnswer("0891234", std::nullopt);
    EXPECT_EQ(Tick(limit - 1), limit - 1);
    // A new navigation starts the count afresh.
    browser.FireNavigateComplete("http://d.test/other");
    EXPECT_EQ(Tick(limit - 1), limit - 1);
    ASSERT_TRUE(window->TimerGetResult()->isActive());
    Mark();
    // Only one tick runs: the limit-th tick since the last navigation ends polling with an unknown
    // state.
    EXPECT_EQ(Tick(limit), 1);
    EXPECT_EQ(Log(), (Lines{"TRorIroz.getHtmlString exception", "HTML: GET_URL_EXCEPTION",
                            "Unknown state."}));
    EXPECT_FALSE(window->TimerGetResult()->isActive());
    EXPECT_EQ(tray.balloons.size(), 1u);  // only "Wähle..."
}

// ------------------------------------------------------------------ UrlEncode

TEST(UrlEncode, EveryByteValue) {
    // Byte 0 ends the text and so has no encoding of its own.
    static const std::array<std::array<const char*, 16>, 16> kTable = {{
        {"", "%01", "%02", "%03", "%04", "%05", "%06", "%07", "%08", "%09", "%0A", "%0B", "%0C",
         "%0D", "%0E", "%0F"},
        {"%10", "%11", "%12", "%13", "%14", "%15", "%16", "%17", "%18", "%19", "%1A", "%1B", "%1C",
         "%1D", "%1E", "%1F"},
        {"+", "%21", "%22", "%23", "%24", "%25", "%26", "%27", "%28", "%29", "*", "%2B", "%2C", "-",
         ".", "%2F"},
        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "%3A", "%3B", "%3C", "%3D", "%3E",
         "%3F"},
        {"@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"},
        {"P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "%5B", "%5C", "%5D", "%5E", "_"},
        {"%60", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"},
        {"p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "%7B", "|", "%7D", "%7E", "%7F"},
        {"%80", "%81", "%82", "%83", "%84", "%85", "%86", "%87", "%88", "%89", "%8A", "%8B", "%8C",
         "%8D", "%8E", "%8F"},
        {"%90", "%91", "%92", "%93", "%94", "%95", "%96", "%97", "%98", "%99", "%9A", "%9B", "%9C",
         "%9D", "%9E", "%9F"},
        {"%A0", "%A1", "%A2", "%A3", "%A4", "%A5", "%A6", "%A7", "%A8", "%A9", "%AA", "%AB", "%AC",
         "%AD", "%AE", "%AF"},
        {"%B0", "%B1", "%B2", "%B3", "%B4", "%B5", "%B6", "%B7", "%B8", "%B9", "%BA", "%BB", "%BC",
         "%BD", "%BE", "%BF"},
        {"%C0", "%C1", "%C2", "%C3", "%C4", "%C5", "%C6", "%C7", "%C8", "%C9", "%CA", "%CB", "%CC",
         "%CD", "%CE", "%CF"},
        {"%D0", "%D1", "%D2", "%D3", "%D4", "%D5", "%D6", "%D7", "%D8", "%D9", "%DA", "%DB", "%DC",
         "%DD", "%DE", "%DF"},
        {"%E0", "%E1", "%E2", "%E3", "%E4", "%E5", "%E6", "%E7", "%E8", "%E9", "%EA", "%EB", "%EC",
         "%ED", "%EE", "%EF"},
        {"%F0", "%F1", "%F2", "%F3", "%F4", "%F5", "%F6", "%F7", "%F8", "%F9", "%FA", "%FB", "%FC",
         "%FD", "%FE", "%FF"},
    }};
    // Row b >> 4, column b & 15: byte 0x2B is row 2, column 11, "%2B".
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string expected =
            kTable[static_cast<std::size_t>(b >> 4)][static_cast<std::size_t>(b & 15)];
        // Alone and between two letters (so a NUL's stop is seen too).
        EXPECT_EQ(app::UrlEncode(byte), expected) << "byte " << b;
        // Between two letters, a NUL ends the encoding, so "x\0y" gives just "x".
        EXPECT_EQ(app::UrlEncode("x" + byte + "y"), b == 0 ? "x" : "x" + expected + "y")
            << "byte " << b;
    }
}

TEST(UrlEncode, Examples) {
    // Space becomes "+", parentheses and "+" are escaped, and "-" is kept.
    EXPECT_EQ(app::UrlEncode("+49 (89) 12-34"), "%2B49+%2889%29+12-34");
    EXPECT_EQ(app::UrlEncode("0891234\r\n"), "0891234%0D%0A");
    EXPECT_EQ(app::UrlEncode("a@b|c*d_e.f-g"), "a@b|c*d_e.f-g");
    // A UTF-8 character is encoded byte by byte: ü is C3 BC.
    EXPECT_EQ(app::UrlEncode("M\xC3\xBCller"), "M%C3%BCller");
    EXPECT_EQ(app::UrlEncode(""), "");
    // The literal is split so that "\0" is not read together with the following digits as the
    // octal escape "\034". The explicit length 5 keeps the NUL and the "34" after it.
    EXPECT_EQ(app::UrlEncode(std::string("12\0"
                                         "34",
                                         5)),
              "12");
    // Each 0xFF becomes three characters, so 1000 bytes give 3000, three times the input.
    const std::string worst(1000, '\xFF');
    EXPECT_EQ(app::UrlEncode(worst).size(), 3000u);
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets widgets be created without a display. It must be set before
    // QApplication reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window is a widget, so a QApplication must exist before any test creates one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
