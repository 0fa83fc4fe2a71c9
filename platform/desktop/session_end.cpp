#include "platform/desktop/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace platform {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe for the signal handler; -1 while no handler is
// installed. Written only by the GUI thread, read by the handler.
std::atomic<int> g_signalPipeWrite{-1};

extern "C" void OnTerminatingSignal(int) {
    const int savedErrno = errno;
    const int fd = g_signalPipeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a pending notice; nothing is lost.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct SignalSessionEnd::Impl {
    int readFd = -1;
    int writeFd = -1;
    std::array<struct sigaction, kSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
};

SignalSessionEnd::SignalSessionEnd() : impl_(std::make_unique<Impl>()) {
    if (g_signalPipeWrite.load() >= 0) {
        throw std::logic_error("the session-end handlers are installed already");
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot create the signal pipe");
    }
    impl_->readFd = fds[0];
    impl_->writeFd = fds[1];
    g_signalPipeWrite.store(impl_->writeFd);

    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->readFd, QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, impl_->notifier.get(),
                     [this] {
                         char buffer[64];
                         bool any = false;
                         for (;;) {
                             const ssize_t n = ::read(impl_->readFd, buffer, sizeof buffer);
                             if (n > 0) {
                                 any = true;
                                 continue;
                             }
                             if (n < 0 && errno == EINTR) continue;
                             break;
                         }
                         if (any) Deliver();
                     });
    // qGuiApp would be a wrong cast under a plain QCoreApplication.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, impl_->notifier.get(),
                         [this](QSessionManager&) { Deliver(); });
    }

    struct sigaction action {};
    action.sa_handler = &OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &impl_->previous[i]);
    }
}

SignalSessionEnd::~SignalSessionEnd() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &impl_->previous[i], nullptr);
    }
    g_signalPipeWrite.store(-1);
    impl_->notifier.reset();
    ::close(impl_->readFd);
    ::close(impl_->writeFd);
}

void SignalSessionEnd::Deliver() {
    ++notices_;
    if (onEndSession) onEndSession();
}

}  // namespace platform
