/*
 * Shows Yes/No and OK boxes with QMessageBox when a real screen exists. Otherwise each call logs
 * "caption: text" through OutputDebugString, and a question returns false without waiting for
 * anyone.
 */
#include "platform/desktop/dialogs_qt.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "platform/process.h"

namespace platform {
namespace {

bool HasScreen() {
    // A plain QCoreApplication has no screen, so only a QGuiApplication instance passes this cast.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ToStandardError(const QString& caption, const QString& text) {
    OutputDebugString((caption + QStringLiteral(": ") + text).toUtf8().toStdString());
}

}  // namespace

bool QtDialogs::Question(QWidget* parent, const QString& caption, const QString& text) {
    if (!HasScreen()) {
        ToStandardError(caption, text);
        return false;
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box yields No, and any result other than Yes returns false.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::Message(QWidget* parent, const QString& caption, const QString& text) {
    if (!HasScreen()) {
        ToStandardError(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace platform
