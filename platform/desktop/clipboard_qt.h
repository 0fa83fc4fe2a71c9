#pragma once
// The clipboard through QClipboard (CLIPBOARD selection, text only).
#include "platform/desktop/services.h"

namespace platform {

class QtClipboard : public IClipboard {
public:
    void CloseIfHeld() override;
    void Open() override;
    void Close() override;
    std::string AsText() override;
    void SetAsText(const std::string& text) override;

private:
    int openCount_ = 0;  // open/close nest
};

}  // namespace platform
