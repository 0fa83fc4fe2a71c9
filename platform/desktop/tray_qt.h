#pragma once
// The notification-area icon through QSystemTrayIcon: XEmbed trays draw its
// balloons themselves, StatusNotifier hosts turn them into notifications.
#include <memory>

#include "platform/desktop/services.h"

class QSystemTrayIcon;

namespace platform {

// The first limit UTF-16 units of text, one fewer when the cut would split a
// surrogate pair; text itself when it is not longer.
QString CutUtf16(const QString& text, int limit);

inline constexpr int kBalloonTitleLimit = 63;
inline constexpr int kBalloonTextLimit = 255;

class QtTrayIcon : public ITrayIcon {
  public:
    QtTrayIcon();
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    void SetIcon(const QIcon& icon) override;
    void SetHint(const QString& hint) override;
    void SetContextMenu(QMenu* menu) override;
    void SetVisible(bool visible) override;
    void ShowBalloon(const QString& title, const QString& text, BalloonIcon icon,
                     int timeoutSeconds) override;

    QSystemTrayIcon* Native() const { return icon_.get(); }

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace platform
