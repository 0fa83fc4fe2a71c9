#include "platform/desktop/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/desktop/xdg_paths.h"

namespace platform {

std::string InstanceLockFolder() {
    const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime;
    return UserStateFolder();
}

FlockInstanceGuard::FlockInstanceGuard(std::string folder) : folder_(std::move(folder)) {}

FlockInstanceGuard::~FlockInstanceGuard() {
    if (fd_ >= 0) ::close(fd_);
}

IInstanceGuard::Outcome FlockInstanceGuard::Create(const std::string& name) {
    if (fd_ >= 0) return Outcome::Created;  // this object holds a lock already
    // The name becomes a file name: nothing that could leave the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return Outcome::NoHandle;
    }
    const std::string folder = folder_.empty() ? InstanceLockFolder() : folder_;
    if (folder.empty() || !MakeFolders(folder, 0700)) return Outcome::NoHandle;
    lockPath_ = folder + "/" + name + ".lock";

    // O_CLOEXEC: child processes (the browser's helpers) must not inherit the
    // lock, or a leftover helper would keep the next start out.
    int fd;
    do {
        fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Outcome::NoHandle;

    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Outcome::AlreadyExists : Outcome::NoHandle;
    }
    fd_ = fd;
    return Outcome::Created;
}

}  // namespace platform
