/*
 * Registers global hotkeys and simulates single key presses through the platform hotkey and
 * keyboard interfaces. swichKeyOn and swichKeyOff share one loop: send an input event, let pending
 * messages be processed, read the key state back, and repeat until the state matches or
 * kSwichKeyMaxEvents events have gone out. addHotkey turns a name into an atom and registers it
 * under that id. Every failure in either path ends in HotkeyError.
 */
#include "app/uHotkeySupport.h"

#include <string>

namespace app {
namespace {

// GetKeyState: 0 or 1 (toggle bit only) while the key is up.
bool ShowsUp(std::int16_t state) {
    // Any other value counts as down, so a down key reads as not up whether or not its toggle bit
    // is set.
    return state == 0 || state == 1;
}

// Sends the key event until the key state shows `wantDown`, at most
// kSwichKeyMaxEvents times. The key's state is read after the pending
// messages were processed, as the thread sees it.
void SwichKey(platform::IKeyboard& keyboard, unsigned virtualKey, bool wantDown,
              const char* routine) {
    // sent counts from 1, and the limit is checked only after the state read. With a limit of 50,
    // at most 50 events are sent, and the 50th one that shows no change throws.
    for (int sent = 1;; ++sent) {
        platform::KeyboardInput input;
        input.type = 1;
        input.wVk = static_cast<std::uint16_t>(virtualKey);
        input.wScan = static_cast<std::uint16_t>(virtualKey);
        input.dwFlags = wantDown ? 0 : platform::kKeyEventFKeyUp;
        input.time = 0;
        input.dwExtraInfo = keyboard.GetMessageExtraInfo();
        // A result of 0 means no event was inserted. The error code is read right away, before any
        // further call can change it.
        if (keyboard.SendInput(input, static_cast<int>(sizeof input)) == 0) {
            throw HotkeyError(std::string("Fehler in ") + routine + " VKCode: [" +
                              std::to_string(virtualKey) + "] Error: [" +
                              std::to_string(keyboard.GetLastError()) + "]");
        }
        keyboard.ProcessMessages();
        // ShowsUp is false for a down key. A press therefore returns once ShowsUp turns false, and
        // a release once it turns true.
        if (ShowsUp(keyboard.GetKeyState(virtualKey)) != wantDown) return;
        if (sent >= kSwichKeyMaxEvents) {
            throw HotkeyError(std::string("Fehler in ") + routine + " VKCode: [" +
                              std::to_string(virtualKey) + "] Keine Wirkung nach " +
                              std::to_string(kSwichKeyMaxEvents) + " Eingaben");
        }
    }
}

}  // namespace

bool addHotkey(platform::IHotkeys& hotkeys, QObject* window, const std::string& name,
               unsigned virtualKey, unsigned modifiers) {
    try {
        const std::uint32_t atom = hotkeys.GlobalAddAtom(name);
        const bool registered =
            hotkeys.RegisterHotKey(window, static_cast<int>(atom), modifiers, virtualKey);
        // RegisterHotKey is called even when the atom is 0. The result is false then whatever the
        // registration did.
        return registered && atom != 0;
    } catch (const std::exception& e) {
        // HotkeyError derives from std::exception, so an error thrown inside is wrapped once more
        // with the "addHotkey: [" prefix.
        throw HotkeyError(std::string("addHotkey: [") + e.what() + "]");
    } catch (...) {
        throw HotkeyError("addHotkey: [unbekannter Fehler]");
    }
}

void swichKeyOn(platform::IKeyboard& keyboard, unsigned virtualKey) {
    SwichKey(keyboard, virtualKey, true, "swichKeyOn");
}

void swichKeyOff(platform::IKeyboard& keyboard, unsigned virtualKey) {
    SwichKey(keyboard, virtualKey, false, "swichKeyOff");
}

}  // namespace app
