/*
 * Gives each configuration test its own folder under TMPDIR, or under /tmp when TMPDIR is unset or
 * empty. The folder is removed with all its contents when the TempFolder object ends, and its
 * helpers write, read and create files by paths relative to it. ScopedCwd switches the process's
 * working directory for its own lifetime and then goes back to the previous one. SplitCrLf breaks
 * request-file text into lines and reports whether every line ended with CR LF.
 */
#pragma once
// A temporary folder holding the files of one configuration case, and a
// scoped change of the working directory into it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace config::testing {

class TempFolder {
  public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the trailing six X's with a unique name, so the template must end in
        // them; a non-empty TMPDIR takes precedence over /tmp.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/q4cfg-XXXXXX";
        // mkdtemp writes the generated name back into its argument, so it needs a mutable,
        // NUL-terminated copy rather than the string's own buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buffer.data();
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing, even if a test already
        // removed part of the folder.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, without a trailing slash.
    const std::string& path() const { return path_; }
    // Joins with exactly one slash and no normalising, so "<folder>" / "work/prog.cfg" gives
    // "<folder>/work/prog.cfg", and an empty rel leaves a trailing slash.
    std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

    // Writes a file (creating its folders) and returns its full path.
    std::string Write(std::string_view rel, std::string_view content) const {
        const std::string full = *this / rel;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // The stream state is checked only after the write, so a failed open and a failed write
        // both end up throwing here.
        if (!out) throw std::runtime_error("cannot write " + full);
        return full;
    }

    std::string MakeDir(std::string_view rel) const {
        const std::string full = *this / rel;
        std::filesystem::create_directories(full);
        return full;
    }

    std::string Read(std::string_view rel) const {
        std::ifstream in(*this / rel, std::ios::binary);
        // A missing file gives an empty string instead of an error, because the failed stream
        // yields no characters.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string path_;
};

class ScopedCwd {
  public:
    // The old directory is captured before the change so the destructor can restore it; if the
    // change throws, there is nothing to restore.
    explicit ScopedCwd(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() {
        std::error_code ec;
        // Uses the non-throwing form, so a vanished previous directory cannot make the destructor
        // throw.
        std::filesystem::current_path(previous_, ec);
    }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    std::filesystem::path previous_;
};

// Splits a request file into its lines; every line must end with CR LF.
inline std::vector<std::string> SplitCrLf(const std::string& text, bool* allCrLf = nullptr) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool ok = true;
    // Worked cases: "a\r\nb" gives "a","b" with allCrLf false; "a\r\n" gives "a" with true; empty
    // text gives no lines with true. A lone CR stays inside its line.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            ok = false;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (allCrLf) *allCrLf = ok;
    return lines;
}

}  // namespace config::testing
