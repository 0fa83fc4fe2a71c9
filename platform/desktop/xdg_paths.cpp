#include "platform/desktop/xdg_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return (pw && pw->pw_dir && pw->pw_dir[0] == '/') ? std::string(pw->pw_dir) : std::string();
}

namespace {

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string folder = AbsoluteEnv(variable);
    if (!folder.empty()) return folder;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + fallbackBelowHome;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UserStateFolder() {
    return XdgFolder("XDG_STATE_HOME", "/.local/state");
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    if (IsFolder(path)) return true;
    // Every prefix ending before a '/' (after the first), then the whole path.
    for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    return IsFolder(path);
}

}  // namespace platform
