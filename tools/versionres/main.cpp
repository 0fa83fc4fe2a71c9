// roriroz_versionres: writes the program's version resource at build time.
//
//   roriroz_versionres --description <file> --version <a.b.c.d> --source <out.cpp>
//                      [--blob <out.bin>] [--section <name>]
//
// Reads the description (see versionres.h), builds the VS_VERSIONINFO
// structure and writes a C++ source that places it in an ELF section of
// every executable linked with it; --blob also writes the bare structure.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/versionres/versionres.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "roriroz_versionres: %s\n", message.c_str());
    return 1;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string description, versionText, source, blobPath, section = ".roriroz_version";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Fail("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--description")
            description = value;
        else if (arg == "--version")
            versionText = value;
        else if (arg == "--source")
            source = value;
        else if (arg == "--blob")
            blobPath = value;
        else if (arg == "--section")
            section = value;
        else
            return Fail("unknown option " + arg);
    }
    if (description.empty() || versionText.empty() || source.empty())
        return Fail(
            "usage: --description <file> --version <a.b.c.d> --source <out.cpp> "
            "[--blob <out.bin>] [--section <name>]");

    const auto version = versionres::ParseVersion(versionText);
    if (!version) return Fail("bad version \"" + versionText + "\"");

    std::ifstream in(description, std::ios::binary);
    if (!in) return Fail("cannot read " + description);
    std::ostringstream text;
    text << in.rdbuf();

    std::string error;
    const auto info = versionres::ParseDescription(text.str(), *version, error);
    if (!info) return Fail(description + ": " + error);
    const versionres::Bytes blob = versionres::Encode(*info);
    if (blob.empty()) return Fail(description + ": the version resource exceeds 64 KiB");

    const std::string code = versionres::SectionSource(blob, section);
    if (!WriteFile(source, code.data(), code.size())) return Fail("cannot write " + source);
    if (!blobPath.empty() && !WriteFile(blobPath, blob.data(), blob.size()))
        return Fail("cannot write " + blobPath);
    return 0;
}
