#pragma once
// Single-instance guard: a lock file held with flock(2). The kernel drops the
// lock when the process ends in any way (also SIGKILL or a crash), so a stale
// guard can never keep the program from starting again.
#include <string>

#include "platform/desktop/services.h"

namespace platform {

// Folder of the lock files: $XDG_RUNTIME_DIR when it is set to an absolute
// path, else the per-user state folder ($XDG_STATE_HOME, else ~/.local/state).
std::string InstanceLockFolder();

class FlockInstanceGuard : public IInstanceGuard {
  public:
    // folder: where the lock files go; empty means InstanceLockFolder().
    explicit FlockInstanceGuard(std::string folder = {});
    ~FlockInstanceGuard() override;
    FlockInstanceGuard(const FlockInstanceGuard&) = delete;
    FlockInstanceGuard& operator=(const FlockInstanceGuard&) = delete;

    // Takes <folder>/<name>.lock. Created keeps the lock until this object or
    // the process ends; AlreadyExists when another process holds it; NoHandle
    // when the lock file cannot be made (bad name, folder not writable).
    Outcome Create(const std::string& name) override;

    // Path of the lock file that Create made or tried; empty before.
    const std::string& LockPath() const { return lockPath_; }

  private:
    std::string folder_;
    std::string lockPath_;
    int fd_ = -1;
};

}  // namespace platform
