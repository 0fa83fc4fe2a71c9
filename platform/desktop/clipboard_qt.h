#pragma once
// The clipboard through QClipboard (CLIPBOARD selection, text only).
#include "platform/desktop/services.h"

namespace platform {

// Open and Close only count: QClipboard needs no lock, but a read between an
// Open and its Close must behave as if the clipboard were held, and
// CloseIfHeld must undo any Open left over. Every call throws ClipboardError
// when there is no application object (and so no clipboard).
class QtClipboard : public IClipboard {
  public:
    void CloseIfHeld() override;
    void Open() override;
    void Close() override;
    std::string AsText() override;
    void SetAsText(const std::string& text) override;

    int OpenCount() const { return openCount_; }

  private:
    int openCount_ = 0;  // open/close nest
};

}  // namespace platform
