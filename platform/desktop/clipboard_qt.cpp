#include "platform/desktop/clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void QtClipboard::CloseIfHeld() { openCount_ = 0; }
void QtClipboard::Open() { ++openCount_; }
void QtClipboard::Close() {
    if (openCount_ > 0) --openCount_;
}
std::string QtClipboard::AsText() {
    return QGuiApplication::clipboard()->text().toUtf8().toStdString();
}
void QtClipboard::SetAsText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace platform
