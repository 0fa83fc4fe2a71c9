#pragma once
// Shared pieces of the X11 stand-ins: Qt's own XCB connection, key codes of
// key symbols, the virtual-key table.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::x11 {

// The connection of Qt's xcb platform and the root window of its first
// screen; nothing under any other platform (offscreen, Wayland).
struct Display {
    xcb_connection_t* connection;
    xcb_window_t root;
};
std::optional<Display> QtDisplay();

// Key symbols of the virtual-key codes this program uses: 0x10 Shift,
// 0x11 Control, 0x41-0x5A letters, 0xBE period. Nothing for any other code.
std::optional<xcb_keysym_t> KeysymForVirtualKey(unsigned virtualKey);

// Key codes that produce keysym in the current keyboard mapping (empty when
// none does).
std::vector<xcb_keycode_t> KeycodesForKeysym(xcb_connection_t* c, xcb_keysym_t keysym);

// The modifier mask that NumLock sets; Mod2 when the mapping does not say.
std::uint16_t NumLockMask(xcb_connection_t* c);

inline constexpr xcb_keysym_t kKeysymShiftL = 0xffe1;
inline constexpr xcb_keysym_t kKeysymShiftR = 0xffe2;
inline constexpr xcb_keysym_t kKeysymControlL = 0xffe3;
inline constexpr xcb_keysym_t kKeysymControlR = 0xffe4;
inline constexpr xcb_keysym_t kKeysymNumLock = 0xff7f;
inline constexpr xcb_keysym_t kKeysymPeriod = 0x2e;

}  // namespace platform::x11
