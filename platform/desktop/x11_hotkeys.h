#pragma once
// Global atoms and system-wide hotkeys on X11: atoms through xcb_intern_atom,
// hotkeys as passive key grabs on the root window (with every NumLock and
// CapsLock state), turned into HotkeyEvent by a native event filter.
#include <memory>

#include "platform/desktop/services.h"

namespace platform {

class XcbHotkeys : public IHotkeys {
  public:
    // Needs the application object; installs the event filter at once.
    XcbHotkeys();
    // Removes the filter and gives up every grab this object made.
    ~XcbHotkeys() override;
    XcbHotkeys(const XcbHotkeys&) = delete;
    XcbHotkeys& operator=(const XcbHotkeys&) = delete;

    // 0 without an X11 display or for an empty name.
    std::uint32_t GlobalAddAtom(const std::string& name) override;
    // modifiers: 1 Alt, 2 Control, 4 Shift, 8 Super (0x4000, no-repeat, is
    // accepted and ignored). False without an X11 display, for a key without
    // a key code, for a combination this object holds already, and when the X
    // server refuses a grab (BadAccess: another client holds it).
    bool RegisterHotKey(QObject* window, int id, unsigned modifiers, unsigned virtualKey) override;

  private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

}  // namespace platform
