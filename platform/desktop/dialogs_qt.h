#pragma once
// Question and message boxes through QMessageBox. Without a screen to show
// them on (offscreen or minimal platform) the text goes to standard error and
// a question counts as answered No.
#include "platform/desktop/services.h"

namespace platform {

class QtDialogs : public IDialogs {
  public:
    bool Question(QWidget* parent, const QString& caption, const QString& text) override;
    void Message(QWidget* parent, const QString& caption, const QString& text) override;
};

}  // namespace platform
