#include "platform/webengine/webengine_browser.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtGlobal>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

namespace {

// Chromium's own background traffic (component updates, pings, network
// reliability reports, prefetching): a dialer needs none of it, and on a
// closed network it only produces time-outs.
constexpr const char* kQuietFlags =
    "--disable-background-networking --disable-component-update "
    "--disable-domain-reliability --no-pings";

// Must run before the first WebEngine object: the engine reads its switches
// from the environment once, when it starts.
void PrepareEngineEnvironment() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-background-networking")) {
        if (!flags.isEmpty()) flags.append(' ');
        flags.append(kQuietFlags);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    // Chromium's sandbox refuses to run as root. Only then is it switched
    // off; an ordinary user always keeps it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

void QuietSettings(QWebEngineSettings* s) {
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // A dial runs while the user works in another program: loading a page
    // must not take the keyboard focus.
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
}

constexpr const char* kBodyTextScript = "document.body ? document.body.innerText : null";

}  // namespace

// Reports navigation starts and never cancels one.
class RorIrozWebPage : public QWebEnginePage {
  public:
    RorIrozWebPage(QWebEngineProfile* profile, IBrowser& owner)
        : QWebEnginePage(profile), owner_(owner) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool /*isMainFrame*/) override {
        if (owner_.onBeforeNavigate)
            owner_.onBeforeNavigate(url.toString(QUrl::FullyEncoded), QString());
        return true;
    }

  private:
    IBrowser& owner_;
};

struct WebEngineBrowser::Impl {
    // Declared in the order of construction; destroyed in reverse, so the
    // page goes before its profile.
    std::unique_ptr<QWidget> holder;  // owns the view until a window takes it
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<RorIrozWebPage> page;
    QPointer<QWebEngineView> view;

    // Text of the latest completed page; nothing when it has no body or the
    // fetch failed.
    std::optional<QString> bodyText;
    // Counts documents: a fetch answers only for the document it was started for.
    std::uint64_t document = 0;
    bool fetching = false;
    // Starts a fetch of the current document's body text; its argument runs
    // once the fetch has answered or timed out (for the same document).
    std::function<void(std::function<void()>)> fetch;
    // Token whose lifetime tells late callbacks whether the browser still exists.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

WebEngineBrowser::WebEngineBrowser(QWidget* parent) : impl_(std::make_unique<Impl>()) {
    PrepareEngineEnvironment();
    Impl& d = *impl_;
    if (parent == nullptr) d.holder = std::make_unique<QWidget>();

    d.profile = std::make_unique<QWebEngineProfile>(QString::fromLatin1(kProfileName));
    // The service's session cookie carries no expiry; keep it anyway so that
    // a login survives a restart of the program.
    d.profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    d.profile->setSpellCheckEnabled(false);
    QuietSettings(d.profile->settings());

    d.page = std::make_unique<RorIrozWebPage>(d.profile.get(), *this);
    d.view = new QWebEngineView(parent != nullptr ? parent : d.holder.get());
    d.view->setPage(d.page.get());

    // Geolocation, camera, notifications and the like: always refused.
    QObject::connect(d.page.get(), &QWebEnginePage::featurePermissionRequested, d.page.get(),
                     [page = d.page.get()](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature,
                                                    QWebEnginePage::PermissionDeniedByUser);
                     });

    const std::weak_ptr<int> alive = d.alive;

    // Fetches the body text of the current document into bodyText; done runs
    // once the fetch has answered or timed out, unless a newer document
    // took over meanwhile.
    d.fetch = [this, alive](std::function<void()> done) {
        Impl& d = *impl_;
        d.fetching = true;
        const std::uint64_t document = d.document;
        auto answered = std::make_shared<bool>(false);
        auto finish = [this, alive, document, answered, done](std::optional<QString> text) {
            if (alive.expired() || *answered) return;
            *answered = true;
            Impl& d = *impl_;
            if (d.document != document) return;  // a newer document took over
            d.fetching = false;
            // Assigned member by member: GCC 12 warns falsely on a moved optional<QString>.
            if (text) {
                d.bodyText.emplace(std::move(*text));
            } else {
                d.bodyText.reset();
            }
            if (done) done();
        };
        d.page->runJavaScript(
            QString::fromLatin1(kBodyTextScript), QWebEngineScript::ApplicationWorld,
            [finish](const QVariant& result) {
                if (result.isNull() || !result.isValid() || !result.canConvert<QString>()) {
                    finish(std::nullopt);
                } else {
                    finish(result.toString());
                }
            });
        // A precise timer: a coarse one may fire up to 5 % early.
        QTimer::singleShot(kBodyTextTimeoutMs, Qt::PreciseTimer, d.page.get(),
                           [finish]() { finish(std::nullopt); });
    };

    QObject::connect(d.page.get(), &QWebEnginePage::loadingChanged, d.page.get(),
                     [this](const QWebEngineLoadingInfo& info) {
                         Impl& d = *impl_;
                         switch (info.status()) {
                             case QWebEngineLoadingInfo::LoadStartedStatus:
                                 // The old document's text no longer answers for the page.
                                 ++d.document;
                                 d.fetching = false;
                                 d.bodyText.reset();
                                 break;
                             case QWebEngineLoadingInfo::LoadSucceededStatus:
                             case QWebEngineLoadingInfo::LoadFailedStatus: {
                                 const QString url = info.url().toString(QUrl::FullyEncoded);
                                 ++d.document;
                                 d.fetch([this, url]() {
                                     if (onNavigateComplete) onNavigateComplete(url);
                                 });
                                 break;
                             }
                             case QWebEngineLoadingInfo::LoadStoppedStatus:
                                 // Stopped or replaced by a newer navigation: that one completes.
                                 break;
                         }
                     });

    QObject::connect(d.page.get(), &QWebEnginePage::renderProcessTerminated, d.page.get(),
                     [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                         Impl& d = *impl_;
                         d.bodyText.reset();
                     });
}

WebEngineBrowser::~WebEngineBrowser() = default;

QWidget* WebEngineBrowser::Widget() {
    return impl_->view;
}

void WebEngineBrowser::Navigate(const QString& url) {
    const QUrl address(url, QUrl::TolerantMode);
    // The engine asks the page about navigations that go through its network
    // stack only; a page such as about:blank is loaded without asking. Its
    // start is reported here, as every other start is.
    if (address.scheme() == QLatin1String("about") && onBeforeNavigate) {
        onBeforeNavigate(address.toString(QUrl::FullyEncoded), QString());
    }
    impl_->page->load(address);
}

QString WebEngineBrowser::DocumentBodyText() {
    Impl& d = *impl_;
    const std::optional<QString> text = d.bodyText;
    if (!d.fetching) d.fetch(nullptr);
    if (!text) throw BrowserError("no HTML document with a body");
    return *text;
}

}  // namespace platform
