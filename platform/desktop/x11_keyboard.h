#pragma once
// Key injection and key state on X11: XTest fake key events on Qt's own
// connection, the key state from the server's keymap (a round trip on the
// same connection, so an injected event shows at once).
#include "platform/desktop/services.h"

namespace platform {

class XTestKeyboard : public IKeyboard {
  public:
    // Error codes after a refused input (Windows' numbers, so that messages
    // read the same on every platform).
    static constexpr std::uint32_t kErrorAccessDenied = 5;       // the server refused the event
    static constexpr std::uint32_t kErrorNotSupported = 50;      // no X11 display or no XTest
    static constexpr std::uint32_t kErrorInvalidParameter = 87;  // bad record or unknown key

    // 1 when the event went to the server; 0 with GetLastError set otherwise.
    unsigned SendInput(const KeyboardInput& input, int size) override;
    std::uint32_t GetLastError() override { return lastError_; }
    // Always 0: X11 has no extra information on key events.
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    // -128 (high bit set) while the key is down, 0 while it is up. Shift and
    // Control count as down while either the left or the right key is.
    std::int16_t GetKeyState(unsigned virtualKey) override;
    void ProcessMessages() override;

  private:
    std::uint32_t lastError_ = 0;
};

}  // namespace platform
