#include "platform/webengine/webengine_browser.h"

#include <QUrl>
#include <QWebEngineView>

namespace platform {

struct WebEngineBrowser::Impl {
    QWebEngineView* view = nullptr;
};

WebEngineBrowser::WebEngineBrowser(QWidget* parent) : impl_(std::make_unique<Impl>()) {
    impl_->view = new QWebEngineView(parent);
}
WebEngineBrowser::~WebEngineBrowser() = default;
QWidget* WebEngineBrowser::Widget() { return impl_->view; }
void WebEngineBrowser::Navigate(const QString& url) { impl_->view->load(QUrl(url)); }
QString WebEngineBrowser::DocumentBodyText() { throw BrowserError("no document"); }

}  // namespace platform
