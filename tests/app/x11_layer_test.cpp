// The X11 stand-ins against a real X server (Xvfb, started per test by
// tests/e2e/xsession.sh): atoms, the hotkey grab and its event, key injection
// and key state, and the hotkey reaching the main window.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "app/uHotkeySupport.h"
#include "platform/desktop/fake_dial.h"
#include "platform/desktop/fakes.h"
#include "platform/desktop/x11_common.h"
#include "platform/desktop/x11_hotkeys.h"
#include "platform/desktop/x11_keyboard.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// Records the hotkey events posted to it.
class Receiver : public QObject {
  public:
    std::vector<int> ids;
    bool event(QEvent* e) override {
        if (e->type() == platform::HotkeyEvent::EventType()) {
            ids.push_back(static_cast<platform::HotkeyEvent*>(e)->id());
            return true;
        }
        return QObject::event(e);
    }
};

// Another X client: a connection of its own to the same display.
class OtherClient {
  public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool Ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_keycode_t Keycode(xcb_keysym_t sym) {
        const auto codes = platform::x11::KeycodesForKeysym(c_, sym);
        return codes.empty() ? 0 : codes.front();
    }
    bool GrabKey(xcb_keycode_t key, std::uint16_t mods) {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(c_, xcb_grab_key_checked(c_, 1, root_, mods, key, XCB_GRAB_MODE_ASYNC,
                                                       XCB_GRAB_MODE_ASYNC)),
            &std::free);
        return !error;
    }
    // Status of an active grab of the whole keyboard (then released again).
    std::uint8_t GrabKeyboard() {
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
            xcb_grab_keyboard_reply(c_,
                                    xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        return reply ? reply->status : 0xFF;
    }
    bool KeyDown(xcb_keycode_t key) {
        std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
            xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr), &std::free);
        return keymap && (keymap->keys[key / 8] & (1u << (key % 8))) != 0;
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

void Xdotool(const QStringList& args) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed";
    ASSERT_EQ(QProcess::execute(xdotool, args), 0) << args.join(QLatin1Char(' ')).toStdString();
}

// Processes events until done() holds or 5 seconds passed.
bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class X11Layer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under tests/e2e/xsession.sh";
        ASSERT_TRUE(platform::x11::QtDisplay());
    }
};

TEST_F(X11Layer, AtomsAreStablePerName) {
    platform::XcbHotkeys hotkeys;
    const auto a = hotkeys.GlobalAddAtom("VORTrorIrozHotkey");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(hotkeys.GlobalAddAtom("VORTrorIrozHotkey"), a);
    EXPECT_NE(hotkeys.GlobalAddAtom("VORTrorIrozOther"), a);
    EXPECT_EQ(hotkeys.GlobalAddAtom(""), 0u);
}

// A real press of Ctrl+. posts the hotkey event, also with CapsLock on.
TEST_F(X11Layer, KeyPressPostsTheHotkeyEvent) {
    platform::XcbHotkeys hotkeys;
    Receiver window;
    ASSERT_TRUE(app::addHotkey(hotkeys, &window, "VORTrorIrozHotkey", 0xBE, 2));
    const int id = static_cast<int>(hotkeys.GlobalAddAtom("VORTrorIrozHotkey"));

    Xdotool({"key", "ctrl+period"});
    ASSERT_TRUE(WaitFor([&] { return !window.ids.empty(); }));
    EXPECT_EQ(window.ids, std::vector<int>{id});

    Xdotool({"key", "Caps_Lock"});
    Xdotool({"key", "ctrl+period"});
    Xdotool({"key", "Caps_Lock"});
    EXPECT_TRUE(WaitFor([&] { return window.ids.size() == 2; }));

    // The period alone or with Shift is no hotkey.
    Xdotool({"key", "period", "shift+ctrl+period"});
    Xdotool({"key", "ctrl+period"});
    ASSERT_TRUE(WaitFor([&] { return window.ids.size() >= 3; }));
    EXPECT_EQ(window.ids.size(), 3u);
}

// The press of the hotkey would leave an active keyboard grab until the key is
// released; it is given up at once, so that injected keys reach the
// application in front instead of this program.
TEST_F(X11Layer, HotkeyPressLeavesNoKeyboardGrab) {
    platform::XcbHotkeys hotkeys;
    Receiver window;
    ASSERT_TRUE(hotkeys.RegisterHotKey(&window, 7, 2, 0xBE));
    Xdotool({"keydown", "ctrl+period"});
    ASSERT_TRUE(WaitFor([&] { return !window.ids.empty(); }));
    OtherClient other;
    EXPECT_EQ(other.GrabKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    Xdotool({"keyup", "ctrl+period"});
}

// A combination that another client holds (or this one holds already) cannot
// be registered; the partial grabs are undone.
TEST_F(X11Layer, TakenCombinationIsRefused) {
    Receiver window;
    {
        OtherClient other;
        ASSERT_TRUE(other.Ok());
        const xcb_keycode_t period = other.Keycode(platform::x11::kKeysymPeriod);
        ASSERT_NE(period, 0);
        // Only one of the lock variants is taken.
        ASSERT_TRUE(other.GrabKey(period, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK));

        platform::XcbHotkeys hotkeys;
        EXPECT_FALSE(app::addHotkey(hotkeys, &window, "VORTrorIrozHotkey", 0xBE, 2));
        // The variants that were granted before the refusal were given back.
        OtherClient third;
        EXPECT_TRUE(third.GrabKey(period, XCB_MOD_MASK_CONTROL));
    }
    // Once the other client is gone, the combination is free again.
    platform::XcbHotkeys hotkeys;
    EXPECT_TRUE(hotkeys.RegisterHotKey(&window, 1, 2, 0xBE));
    EXPECT_FALSE(hotkeys.RegisterHotKey(&window, 2, 2, 0xBE));
    // Keys without a known key symbol cannot be registered.
    EXPECT_FALSE(hotkeys.RegisterHotKey(&window, 3, 2, 0x07));
}

// Giving up the registrations lets another client take the combination.
TEST_F(X11Layer, DestroyedHotkeysReleaseTheirGrabs) {
    Receiver window;
    {
        platform::XcbHotkeys hotkeys;
        ASSERT_TRUE(hotkeys.RegisterHotKey(&window, 1, 2, 0xBE));
    }
    OtherClient other;
    EXPECT_TRUE(other.GrabKey(other.Keycode(platform::x11::kKeysymPeriod), XCB_MOD_MASK_CONTROL));
}

// The key routines change the server's key state and return.
TEST_F(X11Layer, SwichKeyChangesTheServersKeyState) {
    platform::XTestKeyboard keyboard;
    OtherClient other;
    const struct {
        unsigned vk;
        xcb_keysym_t sym;
    } keys[] = {{0x11, platform::x11::kKeysymControlL},
                {0x10, platform::x11::kKeysymShiftL},
                {0x43, 'c'},
                {0x5A, 'z'}};
    for (const auto& k : keys) {
        const xcb_keycode_t code = other.Keycode(k.sym);
        ASSERT_NE(code, 0);
        app::swichKeyOn(keyboard, k.vk);
        EXPECT_TRUE(other.KeyDown(code)) << k.vk;
        EXPECT_LT(keyboard.GetKeyState(k.vk), 0);
        app::swichKeyOff(keyboard, k.vk);
        EXPECT_FALSE(other.KeyDown(code)) << k.vk;
        EXPECT_EQ(keyboard.GetKeyState(k.vk), 0);
    }
    // Releasing a key that is up sends one release and returns.
    app::swichKeyOff(keyboard, 0x10);
    EXPECT_EQ(keyboard.GetKeyState(0x10), 0);
}

TEST_F(X11Layer, UnknownKeysAreRefused) {
    platform::XTestKeyboard keyboard;
    try {
        app::swichKeyOn(keyboard, 0x07);
        FAIL() << "no exception";
    } catch (const app::HotkeyError& e) {
        EXPECT_STREQ(e.what(), "Fehler in swichKeyOn VKCode: [7] Error: [87]");
    }
    platform::KeyboardInput in;
    in.wVk = 0x43;
    EXPECT_EQ(keyboard.SendInput(in, 28), 0u) << "a record of the wrong size";
    EXPECT_EQ(keyboard.GetLastError(), 87u);
}

// Ctrl+. pressed on the desktop reaches the main window as its hotkey and
// starts a capture there.
TEST_F(X11Layer, HotkeyReachesTheMainWindow) {
    const fs::path folder =
        fs::temp_directory_path() / ("rorIroz_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    qputenv("APPDATA", QByteArray::fromStdString((folder / "appdata").string()));
    const std::string program = (folder / "rorIroz").string();
    platform::SetCommandLine({program});

    platform::FakeInstanceGuard instance;
    platform::FakeAutostart autostart;
    autostart.values["rorIroz"] = program;
    platform::XcbHotkeys hotkeys;
    platform::FakeKeyboard keyboard;
    platform::fakes::FakeClipboard clipboard;
    platform::FakeTrayIcon tray;
    platform::FakeDialogs dialogs;
    platform::fakes::FakeBrowser browser;
    platform::FakeSessionEnd sessionEnd;
    {
        app::TRorIroz window(app::TRorIrozServices{instance, autostart, hotkeys, keyboard,
                                                   clipboard, tray, dialogs, browser, sessionEnd,
                                                   [](int) {}, program});
        ASSERT_TRUE(window.FormCreate());
        using Op = platform::fakes::FakeClipboard::Op;
        Xdotool({"key", "ctrl+period"});
        EXPECT_TRUE(WaitFor([&] { return clipboard.Calls(Op::CloseIfHeld) == 1; }));
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
