#pragma once
// Fakes of the desktop facilities for tests: they record every call and play
// back what a test has set up, so the window's logic runs without a desktop.
// Each fake can note its calls in one shared journal, to check their order.
#include <QIcon>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/services.h"

namespace platform {

// Calls in the order they happened, as short texts ("instance.Create VORTroriroz").
using CallJournal = std::vector<std::string>;

class FakeInstanceGuard : public IInstanceGuard {
  public:
    // The names held by all "processes" of one test; share one set between
    // two guards to play a first and a second instance.
    using NamedObjects = std::set<std::string>;

    FakeInstanceGuard() : objects_(std::make_shared<NamedObjects>()) {}
    explicit FakeInstanceGuard(std::shared_ptr<NamedObjects> objects)
        : objects_(std::move(objects)) {}

    Outcome Create(const std::string& name) override;

    std::optional<Outcome> forcedOutcome;  // when set, returned instead
    // Runs inside Create, before it answers (to look at the caller's state).
    std::function<void(const std::string& name)> whileCreating;
    std::vector<std::string> created;  // every name asked for
    CallJournal* journal = nullptr;
    const std::shared_ptr<NamedObjects>& Objects() const { return objects_; }

  private:
    std::shared_ptr<NamedObjects> objects_;
};

class FakeAutostart : public IAutostart {
  public:
    bool OpenKey() override;
    std::optional<std::string> ReadValue(const std::string& name) override;
    void WriteValue(const std::string& name, const std::string& path) override;
    void CloseKey() override;

    bool openResult = true;
    bool writeThrows = false;
    std::map<std::string, std::string> values;
    std::vector<std::pair<std::string, std::string>> writes;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;
    CallJournal* journal = nullptr;
};

class FakeHotkeys : public IHotkeys {
  public:
    struct Registration {
        QObject* window;
        int id;
        unsigned modifiers;
        unsigned virtualKey;
    };

    std::uint32_t GlobalAddAtom(const std::string& name) override;
    bool RegisterHotKey(QObject* window, int id, unsigned modifiers, unsigned virtualKey) override;

    // Posts HotkeyEvent to every registered window, as a key press would.
    void Press();

    std::map<std::string, std::uint32_t> atoms;
    std::uint32_t nextAtom = 0xC000;
    bool atomFails = false;                      // GlobalAddAtom returns 0
    bool registerResult = true;                  // what RegisterHotKey reports
    std::optional<std::string> throwOnRegister;  // message of a std::runtime_error
    std::vector<Registration> registrations;     // successful ones
    int registerCalls = 0;
    CallJournal* journal = nullptr;
};

class FakeKeyboard : public IKeyboard {
  public:
    unsigned SendInput(const KeyboardInput& input, int size) override;
    std::uint32_t GetLastError() override { return lastError; }
    std::uintptr_t GetMessageExtraInfo() override { return extraInfo; }
    std::int16_t GetKeyState(unsigned virtualKey) override;
    void ProcessMessages() override;

    // The key state as the fake system keeps it.
    std::map<unsigned, bool> down;
    // Keys whose input is refused: SendInput returns 0 with this error code.
    std::map<unsigned, std::uint32_t> refused;
    // Keys whose next n events are accepted but silently dropped.
    std::map<unsigned, int> dropNext;
    bool dropAll = false;  // every event accepted and dropped
    // What GetKeyState reports (Windows sets the low bit for a toggled key).
    std::int16_t downValue = -128;
    std::int16_t upValue = 0;
    std::uintptr_t extraInfo = 0;
    std::uint32_t lastError = 0;

    std::vector<KeyboardInput> sent;  // every record handed over, refused ones too
    std::vector<int> sizes;
    int processed = 0;  // ProcessMessages calls
    std::function<void()> onProcessMessages;
    CallJournal* journal = nullptr;
};

class FakeTrayIcon : public ITrayIcon {
  public:
    struct Balloon {
        QString title;
        QString text;
        BalloonIcon icon;
        int timeoutSeconds;
    };

    void SetIcon(const QIcon& icon) override;
    void SetHint(const QString& hint) override;
    void SetContextMenu(QMenu* menu) override;
    void SetVisible(bool visible) override;
    void ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                     int timeoutSeconds) override;

    // A click on the icon.
    void Click() {
        if (onClick) onClick();
    }

    QIcon icon;
    QString hint;
    QMenu* menu = nullptr;
    bool visible = false;
    std::vector<QString> hints;  // every hint set, in order
    std::vector<Balloon> balloons;
    CallJournal* journal = nullptr;
};

class FakeDialogs : public IDialogs {
  public:
    enum class Kind { Question, Message };
    struct Shown {
        Kind kind;
        QWidget* parent;
        QString caption;
        QString text;
    };

    bool Question(QWidget* parent, const QString& caption, const QString& text) override;
    void Message(QWidget* parent, const QString& caption, const QString& text) override;

    std::deque<bool> answers;    // next answers to questions, front first
    bool defaultAnswer = false;  // when answers is empty
    std::vector<Shown> shown;
    // Runs while a dialog is "open" (a modal loop dispatches events then).
    std::function<void(const Shown&)> whileOpen;
    CallJournal* journal = nullptr;
};

class FakeSessionEnd : public ISessionEnd {
  public:
    // The session ends (log-off, shutdown, SIGTERM).
    void EndSession() {
        if (onEndSession) onEndSession();
    }
};

}  // namespace platform
