#pragma once
// The global hotkey and keystroke simulation: addHotkey registers a
// system-wide hotkey for a window; swichKeyOn and swichKeyOff press and
// release one key as if it came from the keyboard. No state of their own.
#include <stdexcept>
#include <string>

#include "platform/desktop/services.h"

class QObject;

namespace app {

// Raised by addHotkey, swichKeyOn and swichKeyOff.
class HotkeyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How many events swichKeyOn / swichKeyOff send at most before they give up
// on a key state that does not change (input silently dropped by the system).
inline constexpr int kSwichKeyMaxEvents = 50;

// Registers virtualKey with modifiers (2 = Control) for window under the atom
// of name. True when the atom is not 0 and the registration succeeded. Any
// exception inside becomes HotkeyError "addHotkey: [<its message>]".
bool addHotkey(platform::IHotkeys& hotkeys, QObject* window, const std::string& name,
               unsigned virtualKey, unsigned modifiers);

// Presses the key and returns once the key state shows it down. A key that is
// down already still gets one press. Throws HotkeyError
// "Fehler in swichKeyOn VKCode: [<key>] Error: [<code>]" when the system refuses
// the input, and "Fehler in swichKeyOn VKCode: [<key>] Keine Wirkung nach 50
// Eingaben" when the key state has not changed after kSwichKeyMaxEvents presses.
void swichKeyOn(platform::IKeyboard& keyboard, unsigned virtualKey);

// Releases the key and returns once the key state shows it up; as swichKeyOn,
// with "swichKeyOff" in the messages.
void swichKeyOff(platform::IKeyboard& keyboard, unsigned virtualKey);

}  // namespace app
