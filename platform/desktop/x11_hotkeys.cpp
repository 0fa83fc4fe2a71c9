#include "platform/desktop/x11_hotkeys.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/desktop/x11_common.h"

namespace platform {
namespace {

constexpr unsigned kModAlt = 1;
constexpr unsigned kModShift = 4;
constexpr unsigned kModWin = 8;
constexpr unsigned kModNoRepeat = 0x4000;

// Only the eight key modifiers count; pointer buttons in the state do not.
constexpr std::uint16_t kKeyModifierBits = 0xFF;

struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;  // without Lock and NumLock
    QPointer<QObject> window;
    int id;
};

}  // namespace

class XcbHotkeys::Filter : public QAbstractNativeEventFilter {
  public:
    std::optional<x11::Display> display = x11::QtDisplay();
    std::uint16_t numLock =
        display ? x11::NumLockMask(display->connection) : std::uint16_t{XCB_MOD_MASK_2};
    std::vector<Grab> grabs;

    std::vector<std::uint16_t> LockVariants() const {
        return {0, XCB_MOD_MASK_LOCK, numLock,
                static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
    }

    // Grabs keycode with mods in every lock state; on any refusal undoes the
    // grabs it made and returns false.
    bool GrabAllVariants(xcb_keycode_t keycode, std::uint16_t mods) {
        xcb_connection_t* c = display->connection;
        std::vector<std::uint16_t> variants = LockVariants();
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t v : variants) {
            cookies.push_back(xcb_grab_key_checked(c, 1, display->root,
                                                   static_cast<std::uint16_t>(mods | v), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool ok = true;
        std::vector<bool> granted;
        for (const xcb_void_cookie_t& cookie : cookies) {
            std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
                xcb_request_check(c, cookie), &std::free);
            granted.push_back(!error);
            if (error) ok = false;
        }
        if (!ok) {
            for (std::size_t i = 0; i < variants.size(); ++i) {
                if (granted[i]) {
                    xcb_ungrab_key(c, keycode, display->root,
                                   static_cast<std::uint16_t>(mods | variants[i]));
                }
            }
            xcb_flush(c);
        }
        return ok;
    }

    void UngrabAll() {
        if (!display) return;
        for (const Grab& g : grabs) {
            for (const std::uint16_t v : LockVariants()) {
                xcb_ungrab_key(display->connection, g.keycode, display->root,
                               static_cast<std::uint16_t>(g.modifiers | v));
            }
        }
        grabs.clear();
        xcb_flush(display->connection);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (!display || grabs.empty() || eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (key->event != display->root) return false;
        const auto mods = static_cast<std::uint16_t>(key->state & kKeyModifierBits &
                                                     ~(XCB_MOD_MASK_LOCK | numLock));
        for (const Grab& g : grabs) {
            if (g.keycode != key->detail || g.modifiers != mods) continue;
            if (type == XCB_KEY_PRESS) {
                // The passive grab is now an active keyboard grab until the
                // key goes up; keys injected meanwhile would come back to us
                // instead of reaching the application in front.
                xcb_ungrab_keyboard(display->connection, XCB_CURRENT_TIME);
                xcb_flush(display->connection);
                // Posted, not handled here: no nested event processing inside
                // the event filter.
                if (g.window) QCoreApplication::postEvent(g.window, new HotkeyEvent(g.id));
            }
            return true;
        }
        return false;
    }
};

XcbHotkeys::XcbHotkeys() : filter_(std::make_unique<Filter>()) {
    if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(filter_.get());
}

XcbHotkeys::~XcbHotkeys() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter_.get());
    filter_->UngrabAll();
}

std::uint32_t XcbHotkeys::GlobalAddAtom(const std::string& name) {
    if (!filter_->display || name.empty() || name.size() > 0xFFFF) return 0;
    xcb_connection_t* c = filter_->display->connection;
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}

bool XcbHotkeys::RegisterHotKey(QObject* window, int id, unsigned modifiers, unsigned virtualKey) {
    if (!filter_->display || window == nullptr) return false;
    if ((modifiers & ~(kModAlt | kModControl | kModShift | kModWin | kModNoRepeat)) != 0) {
        return false;
    }
    std::uint16_t mods = 0;
    if (modifiers & kModAlt) mods |= XCB_MOD_MASK_1;
    if (modifiers & kModControl) mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModShift) mods |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModWin) mods |= XCB_MOD_MASK_4;

    const auto keysym = x11::KeysymForVirtualKey(virtualKey);
    if (!keysym) return false;
    const auto keycodes = x11::KeycodesForKeysym(filter_->display->connection, *keysym);
    if (keycodes.empty()) return false;
    const xcb_keycode_t keycode = keycodes.front();

    for (const Grab& g : filter_->grabs) {
        if (g.keycode == keycode && g.modifiers == mods) return false;  // registered already
    }
    if (!filter_->GrabAllVariants(keycode, mods)) return false;
    filter_->grabs.push_back(Grab{keycode, mods, QPointer<QObject>(window), id});
    return true;
}

}  // namespace platform
