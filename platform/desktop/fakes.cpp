/*
 * Implements the recording fakes: each method records its arguments, notes a short entry in the
 * optional shared journal, then plays back what the test configured in public fields (forced
 * outcomes, refusals, drops, thrown errors, queued answers). Callbacks such as whileCreating and
 * whileOpen run inside the call.
 */
#include "platform/desktop/fakes.h"

#include <QCoreApplication>
#include <stdexcept>

namespace platform {
namespace {

void Note(CallJournal* journal, std::string entry) {
    if (journal != nullptr) journal->push_back(std::move(entry));
}

}  // namespace

IInstanceGuard::Outcome FakeInstanceGuard::Create(const std::string& name) {
    created.push_back(name);
    Note(journal, "instance.Create " + name);
    if (whileCreating) whileCreating(name);
    // A forced outcome returns before the shared set is touched, so the name stays free for later
    // guards.
    if (forcedOutcome) return *forcedOutcome;
    // insert fails when any guard sharing the set, this one included, already took the name, so a
    // second Create("x") on either guard returns AlreadyExists.
    if (!objects_->insert(name).second) return Outcome::AlreadyExists;
    return Outcome::Created;
}

bool FakeAutostart::OpenKey() {
    ++opens;
    Note(journal, "autostart.OpenKey");
    // isOpen follows openResult, so with openResult false a later ReadValue or WriteValue throws
    // logic_error.
    isOpen = openResult;
    return openResult;
}

std::optional<std::string> FakeAutostart::ReadValue(const std::string& name) {
    Note(journal, "autostart.ReadValue " + name);
    if (!isOpen) throw std::logic_error("FakeAutostart: read while closed");
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void FakeAutostart::WriteValue(const std::string& name, const std::string& path) {
    Note(journal, "autostart.WriteValue " + name + "=" + path);
    if (!isOpen) throw std::logic_error("FakeAutostart: write while closed");
    if (writeThrows) throw std::runtime_error("FakeAutostart: cannot write");
    values[name] = path;
    writes.emplace_back(name, path);
}

void FakeAutostart::CloseKey() {
    ++closes;
    Note(journal, "autostart.CloseKey");
    isOpen = false;
}

std::uint32_t FakeHotkeys::GlobalAddAtom(const std::string& name) {
    Note(journal, "hotkeys.GlobalAddAtom " + name);
    // Equal names get the value first handed out; new names take nextAtom and advance it, e.g.
    // 0xC000 then 0xC001.
    if (atomFails || name.empty()) return 0;
    const auto it = atoms.find(name);
    if (it != atoms.end()) return it->second;
    return atoms[name] = nextAtom++;
}

bool FakeHotkeys::RegisterHotKey(QObject* window, int id, unsigned modifiers, unsigned virtualKey) {
    // Counted before any failure, so registerCalls includes refused and throwing attempts, while
    // registrations holds only successes.
    ++registerCalls;
    Note(journal, "hotkeys.RegisterHotKey " + std::to_string(id) + " " + std::to_string(modifiers) +
                      " " + std::to_string(virtualKey));
    if (throwOnRegister) throw std::runtime_error(*throwOnRegister);
    if (!registerResult) return false;
    registrations.push_back({window, id, modifiers, virtualKey});
    return true;
}

void FakeHotkeys::Press() {
    for (const Registration& r : registrations) {
        // postEvent takes ownership of the event; registrations with a null window get none.
        if (r.window != nullptr) QCoreApplication::postEvent(r.window, new HotkeyEvent(r.id));
    }
}

unsigned FakeKeyboard::SendInput(const KeyboardInput& input, int size) {
    sent.push_back(input);
    sizes.push_back(size);
    const bool up = (input.dwFlags & kKeyEventFKeyUp) != 0;
    Note(journal, std::string(up ? "keyboard.Up " : "keyboard.Down ") + std::to_string(input.wVk));
    // Refusal wins over dropping: with C in both refused and dropNext, the press returns 0, sets
    // lastError and leaves dropNext's count unchanged.
    if (const auto it = refused.find(input.wVk); it != refused.end()) {
        lastError = it->second;
        return 0;
    }
    if (dropAll) return 1;
    // With dropNext[C] = 1, the first C event returns 1 without changing down; the next one
    // updates it.
    if (auto it = dropNext.find(input.wVk); it != dropNext.end() && it->second > 0) {
        --it->second;
        return 1;
    }
    down[input.wVk] = !up;
    return 1;
}

std::int16_t FakeKeyboard::GetKeyState(unsigned virtualKey) {
    const auto it = down.find(virtualKey);
    return (it != down.end() && it->second) ? downValue : upValue;
}

void FakeKeyboard::ProcessMessages() {
    ++processed;
    if (onProcessMessages) onProcessMessages();
}

void FakeTrayIcon::SetIcon(const QIcon& newIcon) {
    icon = newIcon;
    Note(journal, "tray.SetIcon");
}

void FakeTrayIcon::SetHint(const QString& newHint) {
    hint = newHint;
    hints.push_back(newHint);
    Note(journal, "tray.SetHint " + newHint.toStdString());
}

void FakeTrayIcon::SetContextMenu(QMenu* newMenu) {
    menu = newMenu;
    Note(journal, "tray.SetContextMenu");
}

void FakeTrayIcon::SetVisible(bool newVisible) {
    visible = newVisible;
    Note(journal, newVisible ? "tray.Show" : "tray.Hide");
}

void FakeTrayIcon::ShowBalloon(const QString& title, const QString& text, BalloonIcon kind,
                               int timeoutSeconds) {
    balloons.push_back({title, text, kind, timeoutSeconds});
    Note(journal, "tray.Balloon " + title.toStdString());
}

bool FakeDialogs::Question(QWidget* parent, const QString& caption, const QString& text) {
    shown.push_back({Kind::Question, parent, caption, text});
    Note(journal, "dialogs.Question " + text.toStdString());
    if (whileOpen) {
        // A copy, since push_back in a nested dialog may reallocate shown and leave a reference
        // dangling.
        const Shown current = shown.back();  // whileOpen may show further dialogs
        whileOpen(current);
    }
    // Answers are taken after whileOpen, so a question shown inside whileOpen consumes the front
    // answer before the outer one.
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void FakeDialogs::Message(QWidget* parent, const QString& caption, const QString& text) {
    shown.push_back({Kind::Message, parent, caption, text});
    Note(journal, "dialogs.Message " + text.toStdString());
    if (whileOpen) {
        const Shown current = shown.back();  // whileOpen may show further dialogs
        whileOpen(current);
    }
}

}  // namespace platform
