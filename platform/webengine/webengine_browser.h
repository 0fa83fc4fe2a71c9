#pragma once
// The embedded browser on Qt WebEngine.
#include <memory>

#include "platform/desktop/services.h"

namespace platform {

class WebEngineBrowser : public IBrowser {
public:
    explicit WebEngineBrowser(QWidget* parent = nullptr);
    ~WebEngineBrowser() override;
    QWidget* Widget() override;
    void Navigate(const QString& url) override;
    QString DocumentBodyText() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
