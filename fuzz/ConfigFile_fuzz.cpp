// Arbitrary bytes as the main configuration file: reading, requests and
// closing must not crash, leak or hang, whatever the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/q4Config.h"

namespace {

// A private folder holding the program's configuration (and request file),
// removed when the run ends.
struct FuzzFolderHolder {
    std::string path;
    FuzzFolderHolder() {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/q4cfg-fuzz-XXXXXX";
        if (!::mkdtemp(path.data())) std::abort();
    }
    ~FuzzFolderHolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& FuzzFolder() {
    static const FuzzFolderHolder folder;
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string program = FuzzFolder() + "/fuzzprog";
    const std::string cfg = program + ".cfg";
    if (std::FILE* f = std::fopen(cfg.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    config::SetMessageOutput(false, [](const std::string&, const std::string&) {});
    config::SetFatalStopHandler([](int) {});
    config::InitConfig(program);
    (void)config::GetConfigStr("UrlString", "http://x/<DESTNUMBER>");
    (void)config::GetConfigStr("ErrorUrl", "loginError");
    (void)config::GetConfigBool("Flag", true);
    (void)config::GetConfigStr("A", "");
    (void)config::ConfigSourceText();
    config::ConfigSection("Fuzz");
    config::CloseConfig();
    (void)config::GetConfigStr("LoginOkUrl", "aussendienst");  // after closing
    return 0;
}
