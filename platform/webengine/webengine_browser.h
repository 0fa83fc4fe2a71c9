#pragma once
// The embedded browser on Qt WebEngine.
//
// Navigation starts reach onBeforeNavigate (the target frame name is always
// empty: Qt names no frames); a navigation to an about: page that Navigate
// starts is reported by Navigate itself, since the engine does not ask about
// those. Addresses are reported fully percent-encoded, as they were asked for. A navigation of the
// main frame that succeeded or failed (not one that was stopped or superseded) reaches
// onNavigateComplete once the page's body text has been fetched, so that
// DocumentBodyText answers at once from then on. The fetch runs in the
// renderer and never answers when the renderer has died; it is given up after
// a time-out and the text then counts as unreadable.
#include <memory>

#include "platform/desktop/services.h"

namespace platform {

class WebEngineBrowser : public IBrowser {
  public:
    // The profile that keeps the dial service's cookies between runs, under
    // the per-user data folder.
    static constexpr const char* kProfileName = "rorIroz";
    // How long a body-text fetch may take before the text counts as unreadable.
    static constexpr int kBodyTextTimeoutMs = 2000;

    explicit WebEngineBrowser(QWidget* parent = nullptr);
    ~WebEngineBrowser() override;
    WebEngineBrowser(const WebEngineBrowser&) = delete;
    WebEngineBrowser& operator=(const WebEngineBrowser&) = delete;

    QWidget* Widget() override;
    void Navigate(const QString& url) override;
    // The body text of the latest completed page, or BrowserError when that
    // page has no body or its text could not be fetched. Each call also
    // starts a fresh fetch in the background (when none runs), so a page that
    // changes or becomes readable later is seen by a later call.
    QString DocumentBodyText() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
