#pragma once
// The end of the desktop session: SIGTERM, SIGHUP and SIGINT, and the session
// manager's request to save (commitDataRequest). Each calls onEndSession on
// the GUI thread. The signal handler only writes one byte into a pipe; a
// socket notifier reads it in the event loop.
#include <memory>

#include "platform/desktop/services.h"

namespace platform {

class SignalSessionEnd : public ISessionEnd {
  public:
    // Installs the handlers; needs the application object. Only one object
    // may exist at a time (signal handlers are process-wide); a second one
    // throws std::logic_error.
    SignalSessionEnd();
    // Restores the previous handlers.
    ~SignalSessionEnd() override;
    SignalSessionEnd(const SignalSessionEnd&) = delete;
    SignalSessionEnd& operator=(const SignalSessionEnd&) = delete;

    // Number of session-end notices so far (signals and commit requests).
    int Notices() const { return notices_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int notices_ = 0;
    void Deliver();
};

}  // namespace platform
