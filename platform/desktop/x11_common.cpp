#include "platform/desktop/x11_common.h"

#include <xcb/xcb_keysyms.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace platform::x11 {

std::optional<Display> QtDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return std::nullopt;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (it.rem == 0 || it.data == nullptr) return std::nullopt;
    return Display{c, it.data->root};
}

std::optional<xcb_keysym_t> KeysymForVirtualKey(unsigned virtualKey) {
    if (virtualKey == 0x10) return kKeysymShiftL;
    if (virtualKey == 0x11) return kKeysymControlL;
    // The small letter's symbol: it sits in the first column of the key.
    if (virtualKey >= 0x41 && virtualKey <= 0x5A) return virtualKey + 0x20;
    if (virtualKey == 0xBE) return kKeysymPeriod;
    return std::nullopt;
}

std::vector<xcb_keycode_t> KeycodesForKeysym(xcb_connection_t* c, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> codes;
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
    if (!symbols) return codes;
    const std::unique_ptr<xcb_keycode_t, decltype(&std::free)> list(
        xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
    if (!list) return codes;
    for (const xcb_keycode_t* k = list.get(); *k != XCB_NO_SYMBOL; ++k) codes.push_back(*k);
    return codes;
}

std::uint16_t NumLockMask(xcb_connection_t* c) {
    const std::vector<xcb_keycode_t> numLock = KeycodesForKeysym(c, kKeysymNumLock);
    const std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    if (!reply || numLock.empty()) return XCB_MOD_MASK_2;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    const int total = xcb_get_modifier_mapping_keycodes_length(reply.get());
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < perModifier && mod * perModifier + k < total; ++k) {
            const xcb_keycode_t code = codes[mod * perModifier + k];
            for (const xcb_keycode_t n : numLock) {
                if (code != 0 && code == n) return static_cast<std::uint16_t>(1u << mod);
            }
        }
    }
    return XCB_MOD_MASK_2;
}

}  // namespace platform::x11
