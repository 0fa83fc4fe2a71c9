#pragma once
// Fakes for the dial flow's facilities: a clipboard whose content a simulated
// Ctrl+C can change, a keyboard that keeps key state and reports every
// injected key, and a browser that records navigations and lets a test raise
// its events. Header-only; every fake runs on the calling thread.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/services.h"

namespace platform::fakes {

// Text-only clipboard. Each operation is counted; a test can make the n-th
// call of one operation (counted from 1) throw ClipboardError, and can script
// what the n-th simulated Ctrl+C copies.
class FakeClipboard : public IClipboard {
  public:
    enum class Op { CloseIfHeld, Open, Close, AsText, SetAsText };

    explicit FakeClipboard(std::string text = {}) : text_(std::move(text)) {}

    void CloseIfHeld() override {
        Enter(Op::CloseIfHeld);
        openCount_ = 0;
    }
    void Open() override {
        Enter(Op::Open);
        ++openCount_;
    }
    void Close() override {
        Enter(Op::Close);
        if (openCount_ > 0) --openCount_;
    }
    std::string AsText() override {
        Enter(Op::AsText);
        return text_;
    }
    void SetAsText(const std::string& text) override {
        Enter(Op::SetAsText);
        text_ = text;
        writes.push_back(text);
    }

    // A simulated Ctrl+C reached the application in front: the n-th one
    // copies copyAt[n] when scripted, else copies nothing.
    void CtrlC() {
        ++copies_;
        if (const auto it = copyAt.find(copies_); it != copyAt.end()) text_ = it->second;
        if (onCopy) onCopy(copies_);
    }

    // Watches injected keys and calls CtrlC on a press of C while Control is down.
    void ObserveKey(const KeyboardInput& input) {
        const bool down = (input.dwFlags & kKeyEventFKeyUp) == 0;
        if (input.wVk == kVkControl) controlDown_ = down;
        if (input.wVk == kVkC && down && controlDown_) CtrlC();
    }

    // Makes the n-th call of op throw.
    void FailAt(Op op, int n) { failures_.insert({op, n}); }

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    int Copies() const { return copies_; }
    int OpenCount() const { return openCount_; }
    int Calls(Op op) const {
        const auto it = calls_.find(op);
        return it == calls_.end() ? 0 : it->second;
    }

    std::map<int, std::string> copyAt;     // n-th Ctrl+C (from 1) -> copied text
    std::function<void(int copy)> onCopy;  // after each Ctrl+C
    std::vector<std::string> writes;       // every SetAsText, in order

  private:
    void Enter(Op op) {
        const int n = ++calls_[op];
        if (failures_.count({op, n}) != 0) throw ClipboardError("clipboard cannot be opened");
    }

    std::string text_;
    int openCount_ = 0;
    int copies_ = 0;
    bool controlDown_ = false;
    std::map<Op, int> calls_;
    std::set<std::pair<Op, int>> failures_;
};

// Keyboard with key state. Every accepted input updates the state at once
// and goes to onInput; refuse decides per input whether the system refuses it.
class FakeDialKeyboard : public IKeyboard {
  public:
    unsigned SendInput(const KeyboardInput& input, int /*size*/) override {
        inputs.push_back(input);
        if (refuse && refuse(input)) return 0;
        const bool down = (input.dwFlags & kKeyEventFKeyUp) == 0;
        if (down) {
            down_.insert(input.wVk);
        } else {
            down_.erase(input.wVk);
        }
        if (onInput) onInput(input);
        return 1;
    }
    std::uint32_t GetLastError() override { return lastError; }
    std::uintptr_t GetMessageExtraInfo() override { return 0; }
    std::int16_t GetKeyState(unsigned virtualKey) override {
        return down_.count(virtualKey) != 0 ? static_cast<std::int16_t>(-128) : 0;
    }
    void ProcessMessages() override {
        if (onProcessMessages) onProcessMessages();
    }

    std::vector<KeyboardInput> inputs;                  // every input sent, refused ones too
    std::function<bool(const KeyboardInput&)> refuse;   // true: SendInput returns 0
    std::function<void(const KeyboardInput&)> onInput;  // every accepted input
    std::function<void()> onProcessMessages;            // nested message processing
    std::uint32_t lastError = 5;

  private:
    std::set<unsigned> down_;
};

// Browser that records what it was asked to do; the test raises the events.
class FakeBrowser : public IBrowser {
  public:
    QWidget* Widget() override {
        // The holder owns the widget until the window takes it as a child.
        if (!holder_) holder_ = std::make_unique<QWidget>();
        if (!widget_) widget_ = new QWidget(holder_.get());
        return widget_;
    }
    void Navigate(const QString& url) override { navigations.push_back(url); }
    QString DocumentBodyText() override {
        ++bodyReads;
        if (bodyText) return bodyText();
        if (!body) throw BrowserError("no HTML document with a body");
        return *body;
    }

    // Raises the events as the real browser does.
    void FireBeforeNavigate(const QString& url, const QString& frame = {}) {
        if (onBeforeNavigate) onBeforeNavigate(url, frame);
    }
    void FireNavigateComplete(const QString& url) {
        if (onNavigateComplete) onNavigateComplete(url);
    }
    // Completes the latest navigation: before-navigate and navigate-complete.
    void CompleteLast() {
        if (navigations.empty()) return;
        const QString url = navigations.back();
        FireBeforeNavigate(url);
        FireNavigateComplete(url);
    }

    std::vector<QString> navigations;   // every Navigate call, in order
    std::optional<QString> body;        // nothing: DocumentBodyText throws
    std::function<QString()> bodyText;  // when set, answers instead of body (may throw)
    int bodyReads = 0;

  private:
    std::unique_ptr<QWidget> holder_;
    QPointer<QWidget> widget_;
};

}  // namespace platform::fakes
