// The embedded browser on the real engine, against the dial-service
// simulator: which events a navigation raises, the body text, and a renderer
// that never answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DialSimulator.h"
#include "platform/webengine/webengine_browser.h"

namespace {

// Processes events until done() holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class SimulatorThread {
  public:
    SimulatorThread() : simulator_(dialsim::Options{}) {
        if (!simulator_.Bind()) throw std::runtime_error("simulator cannot bind");
        thread_ = std::thread([this] { simulator_.Serve(); });
    }
    ~SimulatorThread() {
        simulator_.Stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(simulator_.Port()) + path;
    }

  private:
    dialsim::DialSimulator simulator_;
    std::thread thread_;
};

class WebEngineBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        browser = std::make_unique<platform::WebEngineBrowser>();
        browser->onBeforeNavigate = [this](const QString& url, const QString& frame) {
            starts.push_back(url.toStdString() + "|" + frame.toStdString());
        };
        browser->onNavigateComplete = [this](const QString& url) {
            completes.push_back(url.toStdString());
        };
    }
    void TearDown() override { browser.reset(); }

    void NavigateAndWait(const std::string& url, std::size_t completions = 1) {
        const std::size_t before = completes.size();
        browser->Navigate(QString::fromStdString(url));
        ASSERT_TRUE(WaitUntil([&] { return completes.size() >= before + completions; }))
            << "no completion for " << url;
    }

    SimulatorThread simulator;
    std::unique_ptr<platform::WebEngineBrowser> browser;
    std::vector<std::string> starts;
    std::vector<std::string> completes;
};

TEST_F(WebEngineBrowserTest, NoDocumentBeforeTheFirstNavigation) {
    EXPECT_THROW(browser->DocumentBodyText(), platform::BrowserError);
}

// The dial page without a session redirects to the login page: both starts
// are reported, only the page where it ended completes, and its text is
// there at once.
TEST_F(WebEngineBrowserTest, RedirectReportsBothStartsAndCompletesOnce) {
    const std::string dial = simulator.Url("/morvenk/info/vort/vort_dial_html?zielnummer=%2B49+89");
    NavigateAndWait(dial);
    EXPECT_EQ(starts,
              (std::vector<std::string>{dial + "|", simulator.Url("/morvenk/loginError") + "|"}));
    EXPECT_EQ(completes, (std::vector<std::string>{simulator.Url("/morvenk/loginError")}));
    EXPECT_TRUE(browser->DocumentBodyText().contains(QStringLiteral("Anmeldung")));
}

// Addresses come back encoded as they were asked for, not decoded for display.
TEST_F(WebEngineBrowserTest, AddressesKeepTheirPercentEncoding) {
    const std::string login = simulator.Url("/morvenk/loginError?n=M%C3%BCller+%2B49%20%0D%0A");
    NavigateAndWait(login);
    EXPECT_EQ(starts, (std::vector<std::string>{login + "|"}));
    EXPECT_EQ(completes, (std::vector<std::string>{login}));
}

TEST_F(WebEngineBrowserTest, BlankPageReportsItsStartAndHasAnEmptyBody) {
    NavigateAndWait("about:blank");
    EXPECT_EQ(starts, (std::vector<std::string>{"about:blank|"}));
    EXPECT_EQ(completes, (std::vector<std::string>{"about:blank"}));
    EXPECT_EQ(browser->DocumentBodyText(), QString());
}

TEST_F(WebEngineBrowserTest, BodyTextIsTheInnerTextOfTheBody) {
    NavigateAndWait("data:text/html;charset=utf-8,<html><body>%0A <p>0</p> %0A</body></html>");
    EXPECT_EQ(browser->DocumentBodyText().trimmed(), QStringLiteral("0"));
    NavigateAndWait("data:text/html;charset=utf-8,<p>W%C3%A4hle</p>");
    EXPECT_EQ(browser->DocumentBodyText(), QString::fromUtf8("Wähle"));
}

// A renderer that stops answering right when its page has loaded: the page
// still completes, after the fetch's time-out, and its text counts as
// unreadable. (The engine reports loadFinished before the browser starts its
// fetch, so the renderer is stopped before the fetch can reach it.)
TEST_F(WebEngineBrowserTest, RendererThatNeverAnswersGivesAnUnreadablePage) {
    auto* page = qobject_cast<QWebEngineView*>(browser->Widget())->page();
    qint64 stopped = 0;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool) {
        if (stopped == 0 && page->renderProcessPid() > 0) {
            stopped = page->renderProcessPid();
            ::kill(static_cast<pid_t>(stopped), SIGSTOP);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    NavigateAndWait("data:text/html,<p>0</p>");
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_NE(stopped, 0);
    // It waited for the fetch's time-out rather than completing at once
    // (a behaviour check, with room for the clocks' granularity).
    EXPECT_GE(waited,
              std::chrono::milliseconds(platform::WebEngineBrowser::kBodyTextTimeoutMs * 9 / 10));
    EXPECT_THROW(browser->DocumentBodyText(), platform::BrowserError);
    ::kill(static_cast<pid_t>(stopped), SIGKILL);
}

// A renderer that dies takes its page text with it; the next navigation
// starts a new renderer and reads again.
TEST_F(WebEngineBrowserTest, DeadRendererLeavesNoStaleText) {
    NavigateAndWait("data:text/html,<p>0</p>");
    ASSERT_EQ(browser->DocumentBodyText(), QStringLiteral("0"));
    auto* page = qobject_cast<QWebEngineView*>(browser->Widget())->page();
    ASSERT_GT(page->renderProcessPid(), 0);
    ::kill(static_cast<pid_t>(page->renderProcessPid()), SIGKILL);
    EXPECT_TRUE(WaitUntil([&] {
        try {
            browser->DocumentBodyText();
            return false;
        } catch (const platform::BrowserError&) {
            return true;
        }
    }));
    NavigateAndWait("data:text/html,<p>1</p>");
    EXPECT_EQ(browser->DocumentBodyText(), QStringLiteral("1"));
}

}  // namespace

int main(int argc, char** argv) {
    // A private profile folder, so that no real user's cookies are touched.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
