#pragma once
// Interfaces of the desktop facilities the main window relies on. Each has a
// Linux implementation (Qt Widgets, XCB) and a fake for tests, so that all
// of the window's logic runs without a real desktop.
#include <QEvent>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class QMenu;
class QObject;
class QWidget;

namespace platform {

// Posted to the window that registered a hotkey, once per press (WM_HOTKEY).
class HotkeyEvent : public QEvent {
  public:
    explicit HotkeyEvent(int id) : QEvent(EventType()), id_(id) {}
    int id() const { return id_; }
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

  private:
    int id_;
};

// Single-instance guard (the named semaphore).
class IInstanceGuard {
  public:
    enum class Outcome {
        Created,        // this process holds the name now, until it ends
        AlreadyExists,  // another process holds it
        NoHandle,       // the guard could not be made at all
    };
    virtual ~IInstanceGuard() = default;
    virtual Outcome Create(const std::string& name) = 0;
};

// The per-user autostart list (the Run key). Values are named after the
// executable's file name and hold its full path.
class IAutostart {
  public:
    virtual ~IAutostart() = default;
    // Opens the list, creating it when missing; false when that is impossible.
    virtual bool OpenKey() = 0;
    // The stored path, or nothing when no value of that name exists.
    virtual std::optional<std::string> ReadValue(const std::string& name) = 0;
    // Stores the path; throws std::runtime_error when it cannot be written.
    virtual void WriteValue(const std::string& name, const std::string& path) = 0;
    virtual void CloseKey() = 0;
};

// Global atoms and system-wide hotkeys.
class IHotkeys {
  public:
    virtual ~IHotkeys() = default;
    // The same atom for the same name; 0 on failure. (X11 atoms are 32 bits
    // wide; a 16-bit value could wrap to 0 and read as a failure.)
    virtual std::uint32_t GlobalAddAtom(const std::string& name) = 0;
    // After success every press of the combination posts HotkeyEvent(id) to
    // window. False when the combination is taken or cannot be grabbed.
    virtual bool RegisterHotKey(QObject* window, int id, unsigned modifiers,
                                unsigned virtualKey) = 0;
};

inline constexpr unsigned kModControl = 2;
inline constexpr unsigned kVkShift = 0x10;
inline constexpr unsigned kVkControl = 0x11;
inline constexpr unsigned kVkC = 0x43;
inline constexpr unsigned kVkOemPeriod = 0xBE;

// One keyboard input record as the input injection takes it.
struct KeyboardInput {
    std::uint32_t type = 1;  // keyboard input
    std::uint16_t wVk = 0;
    std::uint16_t wScan = 0;
    std::uint32_t dwFlags = 0;  // 0 press, kKeyEventFKeyUp release
    std::uint32_t time = 0;
    std::uintptr_t dwExtraInfo = 0;
};
inline constexpr std::uint32_t kKeyEventFKeyUp = 2;

// Key injection and key state.
class IKeyboard {
  public:
    virtual ~IKeyboard() = default;
    // Number of events inserted; 0 when the system refused the input.
    virtual unsigned SendInput(const KeyboardInput& input, int size) = 0;
    virtual std::uint32_t GetLastError() = 0;
    virtual std::uintptr_t GetMessageExtraInfo() = 0;
    // High bit set (negative) while the key is down; 0 or 1 while it is up.
    virtual std::int16_t GetKeyState(unsigned virtualKey) = 0;
    // Dispatches every message waiting in the GUI thread's queue.
    virtual void ProcessMessages() = 0;
};

class ClipboardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The clipboard, text only. Open/Close nest; operations throw ClipboardError
// when the clipboard cannot be opened.
class IClipboard {
  public:
    virtual ~IClipboard() = default;
    virtual void CloseIfHeld() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual std::string AsText() = 0;                     // UTF-8; empty when no text
    virtual void SetAsText(const std::string& text) = 0;  // also the empty text
};

enum class BalloonIcon { None = 0, Info = 1, Warning = 2, Error = 3 };

// Notification-area icon with hint, context menu and balloons.
class ITrayIcon {
  public:
    virtual ~ITrayIcon() = default;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetHint(const QString& hint) = 0;
    virtual void SetContextMenu(QMenu* menu) = 0;
    virtual void SetVisible(bool visible) = 0;
    // Replaces a balloon still shown. Title and text are cut to 63 and 255
    // UTF-16 units at a character boundary.
    virtual void ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                             int timeoutSeconds) = 0;
    // Raised on a click on the icon.
    std::function<void()> onClick;
};

// Modal question and message boxes.
class IDialogs {
  public:
    virtual ~IDialogs() = default;
    // Yes/No with the question icon; true for Yes.
    virtual bool Question(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A plain dialog with an OK button.
    virtual void Message(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The end of the desktop session (log-off, shutdown, SIGTERM/SIGHUP/SIGINT).
class ISessionEnd {
  public:
    virtual ~ISessionEnd() = default;
    // Called on the GUI thread once the session is ending.
    std::function<void()> onEndSession;
};

class BrowserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The embedded web browser.
class IBrowser {
  public:
    virtual ~IBrowser() = default;
    // The control that the window places as its browser area.
    virtual QWidget* Widget() = 0;
    // Starts a navigation; completion arrives later as onNavigateComplete.
    virtual void Navigate(const QString& url) = 0;
    // The current document's body text; throws BrowserError when there is no
    // HTML document with a body.
    virtual QString DocumentBodyText() = 0;
    // Every navigation start (frames included): address, target frame name.
    std::function<void(const QString& url, const QString& frame)> onBeforeNavigate;
    // Every completed navigation (frames and about:blank included).
    std::function<void(const QString& url)> onNavigateComplete;
};

}  // namespace platform
