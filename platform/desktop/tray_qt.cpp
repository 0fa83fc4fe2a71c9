#include "platform/desktop/tray_qt.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <limits>

namespace platform {

QString CutUtf16(const QString& text, int limit) {
    if (limit <= 0) return {};
    if (text.size() <= limit) return text;
    qsizetype n = limit;
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

QtTrayIcon::QtTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && onClick) onClick();
                     });
}

QtTrayIcon::~QtTrayIcon() = default;

void QtTrayIcon::SetIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}
void QtTrayIcon::SetHint(const QString& hint) {
    icon_->setToolTip(hint);
}
void QtTrayIcon::SetContextMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}
void QtTrayIcon::SetVisible(bool visible) {
    icon_->setVisible(visible);
}

void QtTrayIcon::ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                             int timeoutSeconds) {
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
    switch (icon) {
        case BalloonIcon::None:
            kind = QSystemTrayIcon::NoIcon;
            break;
        case BalloonIcon::Info:
            kind = QSystemTrayIcon::Information;
            break;
        case BalloonIcon::Warning:
            kind = QSystemTrayIcon::Warning;
            break;
        case BalloonIcon::Error:
            kind = QSystemTrayIcon::Critical;
            break;
    }
    const int maxSeconds = std::numeric_limits<int>::max() / 1000;
    const int ms = timeoutSeconds <= 0
                       ? 0
                       : (timeoutSeconds > maxSeconds ? maxSeconds : timeoutSeconds) * 1000;
    // showMessage replaces a balloon that is still shown.
    icon_->showMessage(CutUtf16(title, kBalloonTitleLimit), CutUtf16(text, kBalloonTextLimit), kind,
                       ms);
}

}  // namespace platform
