#pragma once
// The per-user autostart list as XDG autostart entries:
// $XDG_CONFIG_HOME/autostart/<name>.desktop (default ~/.config/autostart/).
//
// An entry is ours when its Exec value is exactly the program's full path as
// one argument, quoted by the Desktop Entry rules (DesktopExecQuote). Any
// other Exec value reads as a value that matches no path, so the program
// offers to register itself again and then overwrites the entry.
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/services.h"

namespace platform {

// Folder of the autostart entries: $XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart. Empty when neither is known.
std::string AutostartFolder();

// The Exec value that runs exactly the program at path, with no arguments:
// the path inside double quotes with ", `, $ and \ escaped by a backslash and
// % doubled (field codes), then the string escapes of the key file (\\, \n,
// \t, \r). Nothing when the path cannot be stored in a desktop entry (not
// UTF-8, control characters other than tab, line feed and carriage return).
std::optional<std::string> DesktopExecQuote(std::string_view path);

// The path that DesktopExecQuote turned into value; nothing when value is not
// exactly such a quoted path (several arguments, no quotes, field codes, any
// escape that DesktopExecQuote would not have written).
std::optional<std::string> DesktopExecUnquote(std::string_view value);

// A text as a value of type string in a key file (\\, \n, \t, \r, and \s for
// a leading space).
std::string DesktopStringEscape(std::string_view text);

class XdgAutostart : public IAutostart {
  public:
    // folder: where the entries go; empty means AutostartFolder().
    explicit XdgAutostart(std::string folder = {});

    // Creates the folder when missing; false when that is impossible.
    bool OpenKey() override;
    // Nothing when there is no entry of that name; the stored path when its
    // Exec is one quoted path; the empty text for any other entry.
    std::optional<std::string> ReadValue(const std::string& name) override;
    // Writes the entry atomically (temporary file, then rename); throws
    // std::runtime_error when it cannot be written.
    void WriteValue(const std::string& name, const std::string& path) override;
    void CloseKey() override;

    // Path of the entry for name in the folder that OpenKey opened.
    std::string EntryPath(const std::string& name) const;

  private:
    std::string folder_;
    std::string openFolder_;  // empty while closed
};

}  // namespace platform
