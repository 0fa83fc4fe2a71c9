/*
 * Reads and writes per-user autostart entries as desktop-entry files in a folder, either the one
 * given or the user's config folder plus /autostart. OpenKey creates that folder and records it in
 * openFolder_; ReadValue and WriteValue work only while it is set, and CloseKey clears it.
 * WriteValue quotes the path into an Exec value, writes the file under a temporary name and
 * renames it over the entry. ReadValue finds Exec in [Desktop Entry] and accepts only the exact
 * form the quoting writes; any other form reads as an empty string.
 */
#include "platform/desktop/autostart_xdg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/desktop/xdg_paths.h"

namespace platform {
namespace {

// An entry larger than this is not one we wrote; it is not read further.
constexpr std::size_t kMaxEntrySize = 64 * 1024;

// Each lead byte gives a sequence length and its payload bits, and continuation bytes add six bits
// each. For C3 A9: len 2, cp 3, then (3<<6)|0x29 = 0xE9, which is accepted; C0 80 gives cp 0, an
// overlong form that is refused.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Stray continuation bytes 0x80..0xBF and lead bytes 0xF8..0xFF land here.
            return false;
        }
        // A sequence cut off at the end of the text is refused.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += len;
    }
    return true;
}

// The name must be a single path component; a NUL would cut the C path short.
bool IsValidEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string Errno(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// Writes all bytes, retrying short writes; false on an error.
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads a whole small file; nothing when it cannot be read or is too large.
std::optional<std::string> ReadSmallFile(const std::string& path, bool& exists) {
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Errors other than "not there", such as EACCES, leave exists true, so the caller can tell
        // a missing entry from an unreadable one.
        exists = errno != ENOENT && errno != ENOTDIR;
        return std::nullopt;
    }
    exists = true;
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // A file over kMaxEntrySize yields nothing, with exists still true.
        if (data.size() + static_cast<std::size_t>(n) > kMaxEntrySize) {
            ::close(fd);
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

// The raw value of key Exec in group [Desktop Entry]; nothing when absent.
std::optional<std::string> FindExecValue(std::string_view file) {
    bool inMainGroup = false;
    std::size_t pos = 0;
    // The <= reads a last line that has no line end; pos = end + 1 then passes the size and ends
    // the loop.
    while (pos <= file.size()) {
        std::size_t end = file.find('\n', pos);
        if (end == std::string_view::npos) end = file.size();
        const std::string_view line = file.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only an exact "[Desktop Entry]" header turns matching on; any other group header
            // turns it off until the next one.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.substr(0, 4) != "Exec") continue;
        std::size_t i = 4;
        while (i < line.size() && line[i] == ' ') ++i;
        // The key must be exactly Exec followed by optional spaces and '='; "ExecX=" and
        // "Exec[de]=" are skipped. The first matching line wins.
        if (i >= line.size() || line[i] != '=') continue;  // another key, e.g. Exec[de]
        ++i;
        while (i < line.size() && line[i] == ' ') ++i;
        return std::string(line.substr(i));
    }
    return std::nullopt;
}

}  // namespace

// An empty result makes OpenKey fail.
std::string AutostartFolder() {
    const std::string config = UserConfigFolder();
    return config.empty() ? std::string() : config + "/autostart";
}

std::string DesktopStringEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // A space is escaped only as the first character: " a b" becomes "\sa b".
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::optional<std::string> DesktopExecQuote(std::string_view path) {
    if (path.empty() || !IsValidUtf8(path)) return std::nullopt;
    std::string quoted = "\"";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // Tab, LF and CR pass here and are written as \t, \n and \r by DesktopStringEscape; every
        // other control byte and DEL is refused.
        if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) return std::nullopt;
        switch (c) {
            case '"':
            case '`':
            case '$':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
                break;
        }
    }
    quoted += '"';
    return DesktopStringEscape(quoted);
}

std::optional<std::string> DesktopExecUnquote(std::string_view value) {
    // Undo the key file's string escapes.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        // A trailing lone backslash or an unknown escape refuses the whole value.
        if (++i >= value.size()) return std::nullopt;
        switch (value[i]) {
            case '\\':
                unescaped += '\\';
                break;
            case 'n':
                unescaped += '\n';
                break;
            case 't':
                unescaped += '\t';
                break;
            case 'r':
                unescaped += '\r';
                break;
            case 's':
                unescaped += ' ';
                break;
            default:
                return std::nullopt;
        }
    }
    // One double-quoted argument, nothing before or after it.
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == '"') return std::nullopt;
        if (c == '\\') {
            // The escaped character must come before the closing quote; in "a\" the backslash
            // cannot escape the final quote.
            if (i + 2 >= unescaped.size()) return std::nullopt;
            const char next = unescaped[++i];
            if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
            path += next;
        } else if (c == '%') {
            // A '%' is accepted only as a "%%" pair inside the quotes.
            if (i + 2 >= unescaped.size() || unescaped[i + 1] != '%') return std::nullopt;
            ++i;
            path += '%';
        } else {
            path += c;
        }
    }
    // Only the exact form that DesktopExecQuote writes counts.
    const auto again = DesktopExecQuote(path);
    if (!again || *again != value) return std::nullopt;
    return path;
}

XdgAutostart::XdgAutostart(std::string folder) : folder_(std::move(folder)) {}

bool XdgAutostart::OpenKey() {
    // An empty folder_ means the default folder is resolved again on each OpenKey.
    const std::string folder = folder_.empty() ? AutostartFolder() : folder_;
    if (folder.empty() || !MakeFolders(folder, 0700)) return false;
    openFolder_ = folder;
    return true;
}

// After this, ReadValue gives nothing and WriteValue throws until OpenKey succeeds again.
void XdgAutostart::CloseKey() {
    openFolder_.clear();
}

// Callers check name with IsValidEntryName first, so it stays one file in openFolder_.
std::string XdgAutostart::EntryPath(const std::string& name) const {
    return openFolder_ + "/" + name + ".desktop";
}

std::optional<std::string> XdgAutostart::ReadValue(const std::string& name) {
    if (openFolder_.empty() || !IsValidEntryName(name)) return std::nullopt;
    bool exists = false;
    const auto file = ReadSmallFile(EntryPath(name), exists);
    // Nothing when the key is not open, the name is unusable or the entry is absent. An empty
    // string when the entry exists but is unreadable, too large, lacks Exec or is not in the exact
    // quoted form.
    if (!exists) return std::nullopt;
    if (!file) return std::string();
    const auto exec = FindExecValue(*file);
    if (!exec) return std::string();
    return DesktopExecUnquote(*exec).value_or(std::string());
}

void XdgAutostart::WriteValue(const std::string& name, const std::string& path) {
    if (openFolder_.empty()) throw std::runtime_error("autostart folder is not open");
    // The name becomes both the file name and the Name= value, so it must be one valid UTF-8 path
    // component.
    if (!IsValidEntryName(name) || !IsValidUtf8(name)) {
        throw std::runtime_error("not a usable autostart entry name: " + name);
    }
    const auto exec = DesktopExecQuote(path);
    if (!exec) throw std::runtime_error("path cannot be stored in a desktop entry: " + path);

    const std::string content =
        "[Desktop Entry]\nType=Application\nName=" + DesktopStringEscape(name) + "\nExec=" + *exec +
        "\nX-GNOME-Autostart-enabled=true\n";

    const std::string target = EntryPath(name);
    // The temporary file sits in the same folder, so the rename replaces the entry in one step and
    // readers never see a half-written file.
    std::string temp = openFolder_ + "/." + name + ".desktop.XXXXXX";
    // mkostemp replaces the XXXXXX in place, so it needs a writable NUL-terminated buffer.
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(Errno("cannot create a file in the autostart folder", errno));
    // The generated name is kept for the rename and for the unlink on failure.
    temp.assign(pattern.data());

    int err = 0;
    // Each later step runs only if all earlier ones succeeded, and the first error is kept.
    // WriteAll can fail with errno still 0 when write returns 0, hence EIO.
    if (!WriteAll(fd, content)) err = errno ? errno : EIO;
    // mkostemp creates the file as 0600; the entry is made readable as 0644.
    if (err == 0 && ::fchmod(fd, 0644) != 0) err = errno;
    // fsync comes before the rename so that the rename never puts an entry whose data is not yet
    // on disk in place of the old one.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    // On any failure the temporary file is removed and the previous entry is left as it was.
    if (err != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error(Errno(("cannot write " + target).c_str(), err));
    }
}

}  // namespace platform
