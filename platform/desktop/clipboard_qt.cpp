/*
 * Reads and writes the CLIPBOARD selection as UTF-8 text through QClipboard. Open and Close only
 * keep a nesting count, and every clipboard access first checks that an application object exists,
 * throwing ClipboardError otherwise.
 */
#include "platform/desktop/clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

namespace {

QClipboard& Clipboard() {
    QClipboard* clipboard = QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    if (clipboard == nullptr) throw ClipboardError("clipboard not available");
    return *clipboard;
}

}  // namespace

void QtClipboard::CloseIfHeld() {
    openCount_ = 0;
}

void QtClipboard::Open() {
    // Called only for its check, so a failing Open throws before the count grows.
    Clipboard();
    ++openCount_;
}

void QtClipboard::Close() {
    if (openCount_ > 0) --openCount_;
}

std::string QtClipboard::AsText() {
    // Text only; other formats read as empty text.
    return Clipboard().text(QClipboard::Clipboard).toUtf8().toStdString();
}

void QtClipboard::SetAsText(const std::string& text) {
    Clipboard().setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                        QClipboard::Clipboard);
}

}  // namespace platform
