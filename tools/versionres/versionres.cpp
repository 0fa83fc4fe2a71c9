#include "tools/versionres/versionres.h"

#include <cstdio>

namespace versionres {
namespace {

void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void Set16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Pad4(Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

// Writes VS_VERSIONINFO blocks: header, key, padding, value, children.
class BlockWriter {
  public:
    std::size_t Begin(std::string_view key, std::uint16_t valueLength, bool text) {
        Pad4(out_);
        const std::size_t at = out_.size();
        Put16(out_, 0);  // wLength, set by End
        Put16(out_, valueLength);
        Put16(out_, text ? 1 : 0);
        const Bytes k = Utf8ToUtf16Le(key);
        out_.insert(out_.end(), k.begin(), k.end());
        Put16(out_, 0);
        Pad4(out_);
        return at;
    }
    void End(std::size_t at) {
        const std::size_t length = out_.size() - at;
        if (length > 0xFFFF) tooLong_ = true;
        Set16(out_, at, static_cast<std::uint16_t>(length));
    }
    Bytes& Out() { return out_; }
    Bytes Take() { return tooLong_ ? Bytes{} : std::move(out_); }

  private:
    Bytes out_;
    bool tooLong_ = false;
};

std::uint32_t High(const Version& v) {
    return std::uint32_t{v[0]} << 16 | v[1];
}
std::uint32_t Low(const Version& v) {
    return std::uint32_t{v[2]} << 16 | v[3];
}

std::string_view Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string VersionText(const Version& v) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{v[0]}, unsigned{v[1]}, unsigned{v[2]},
                  unsigned{v[3]});
    return text;
}

}  // namespace

Bytes Utf8ToUtf16Le(std::string_view text) {
    Bytes out;
    std::size_t i = 0;
    auto unit = [&](std::uint32_t u) { Put16(out, static_cast<std::uint16_t>(u)); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            const std::size_t need = c >= 0xF0 && c <= 0xF4   ? 4
                                     : c >= 0xE0 && c <= 0xEF ? 3
                                     : c >= 0xC2 && c <= 0xDF ? 2
                                                              : 0;
            if (need != 0 && i + need <= text.size()) {
                std::uint32_t v = c & (0xFF >> (need + 1));
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto t = static_cast<unsigned char>(text[i + k]);
                    if ((t & 0xC0) != 0x80) ok = false;
                    v = v << 6 | (t & 0x3F);
                }
                const std::uint32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (ok && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        i += len;
    }
    return out;
}

Bytes Encode(const VersionInfo& info) {
    BlockWriter w;
    const std::size_t root = w.Begin("VS_VERSION_INFO", 52, false);
    for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, High(info.fileVersion), Low(info.fileVersion),
                            High(info.productVersion), Low(info.productVersion), info.fileFlagsMask,
                            info.fileFlags, info.fileOS, info.fileType, info.fileSubtype, 0u, 0u})
        Put32(w.Out(), v);
    if (!info.tables.empty()) {
        const std::size_t sfi = w.Begin("StringFileInfo", 0, true);
        for (const auto& table : info.tables) {
            char key[16];
            std::snprintf(key, sizeof key, "%04X%04X", unsigned{table.language},
                          unsigned{table.codePage});
            const std::size_t t = w.Begin(key, 0, true);
            for (const auto& [name, value] : table.strings) {
                const Bytes v = Utf8ToUtf16Le(value);
                const std::size_t s =
                    w.Begin(name, static_cast<std::uint16_t>(v.size() / 2 + 1), true);
                w.Out().insert(w.Out().end(), v.begin(), v.end());
                Put16(w.Out(), 0);
                w.End(s);
            }
            w.End(t);
        }
        w.End(sfi);
    }
    if (!info.translations.empty()) {
        const std::size_t vfi = w.Begin("VarFileInfo", 0, true);
        const std::size_t var =
            w.Begin("Translation", static_cast<std::uint16_t>(info.translations.size() * 4), false);
        for (const auto& [language, codePage] : info.translations) {
            Put16(w.Out(), language);
            Put16(w.Out(), codePage);
        }
        w.End(var);
        w.End(vfi);
    }
    w.End(root);
    return w.Take();
}

std::optional<Version> ParseVersion(std::string_view text) {
    Version v{};
    std::size_t part = 0;
    std::size_t i = 0;
    while (true) {
        if (part == v.size() || i >= text.size()) return std::nullopt;
        std::uint32_t n = 0;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6)
            n = n * 10 + static_cast<std::uint32_t>(text[i++] - '0');
        if (i == start || n > 0xFFFF) return std::nullopt;
        v[part++] = static_cast<std::uint16_t>(n);
        if (i == text.size()) return v;
        if (text[i++] != '.') return std::nullopt;
    }
}

std::optional<VersionInfo> ParseDescription(std::string_view text, const Version& version,
                                            std::string& error) {
    VersionInfo info;
    info.fileVersion = info.productVersion = version;
    StringTable table;
    bool haveTranslation = false;
    std::size_t lineNo = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte-order mark
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNo;
        const auto nl = text.find('\n');
        const std::string_view line = Trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected Name = Value");
        const std::string name(Trim(line.substr(0, eq)));
        const std::string value(Trim(line.substr(eq + 1)));
        if (name.empty() || name.find_first_of("\\ \t") != std::string::npos)
            return fail("bad name \"" + name + "\"");
        if (name == "FileVersion" || name == "ProductVersion")
            return fail(name + " comes from the project version");
        if (name == "Translation") {
            unsigned key = 0;
            int used = 0;
            if (haveTranslation || value.size() != 8 ||
                std::sscanf(value.c_str(), "%8x%n", &key, &used) != 1 || used != 8)
                return fail("Translation needs one value of 8 hex digits, e.g. 040704E4");
            table.language = static_cast<std::uint16_t>(key >> 16);
            table.codePage = static_cast<std::uint16_t>(key);
            haveTranslation = true;
            continue;
        }
        for (const auto& [n, v] : table.strings)
            if (n == name) return fail("\"" + name + "\" given twice");
        table.strings.emplace_back(name, value);
    }
    if (!haveTranslation) {
        error = "no Translation given";
        return std::nullopt;
    }
    table.strings.emplace_back("FileVersion", VersionText(version));
    table.strings.emplace_back("ProductVersion", VersionText(version));
    info.translations.emplace_back(table.language, table.codePage);
    info.tables.push_back(std::move(table));
    return info;
}

std::string SectionSource(const Bytes& blob, std::string_view section) {
    std::string s =
        "// Generated by roriroz_versionres: the version resource of the executable.\n"
        "// Do not edit; it is made from resources/ and the project version.\n"
        "#if defined(__has_attribute)\n"
        "#if __has_attribute(retain)\n"
        "#define RORIROZ_VERSION_RETAIN __attribute__((retain))\n"
        "#endif\n"
        "#endif\n"
        "#ifndef RORIROZ_VERSION_RETAIN\n"
        "#define RORIROZ_VERSION_RETAIN\n"
        "#endif\n"
        "__attribute__((section(\"";
    s += section;
    s += "\"), used, aligned(4))) RORIROZ_VERSION_RETAIN\nconst unsigned char "
         "roriroz_version_resource[" +
         std::to_string(blob.size()) + "] = {";
    for (std::size_t i = 0; i < blob.size(); ++i) {
        s += i % 16 == 0 ? "\n   " : "";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X,", unsigned{blob[i]});
        s += hex;
    }
    s += "\n};\n";
    return s;
}

// --------------------------------------------------------------------------
// Minimal container files for tests.

Bytes MinimalPe(const Bytes& blob, bool pe32Plus, std::uint16_t language) {
    constexpr std::uint32_t kRsrcRva = 0x1000, kRsrcFile = 0x200;
    Bytes rsrc;
    auto directory = [&](std::uint32_t id, std::uint32_t target) {
        for (int i = 0; i < 3; ++i) Put32(rsrc, 0);  // characteristics, time, version
        Put16(rsrc, 0);                              // named entries
        Put16(rsrc, 1);                              // id entries
        Put32(rsrc, id);
        Put32(rsrc, target);
    };
    directory(16, 0x80000000u | 0x18);  // RT_VERSION
    directory(1, 0x80000000u | 0x30);   // name 1
    directory(language, 0x48);          // data entry
    Put32(rsrc, kRsrcRva + 0x58);
    Put32(rsrc, static_cast<std::uint32_t>(blob.size()));
    Put32(rsrc, 0);
    Put32(rsrc, 0);
    rsrc.insert(rsrc.end(), blob.begin(), blob.end());
    const auto rsrcSize = static_cast<std::uint32_t>(rsrc.size());
    const std::uint32_t rawSize = (rsrcSize + 0x1FF) & ~0x1FFu;

    Bytes pe(kRsrcFile, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = 0x40;
    Bytes h;
    h.insert(h.end(), {'P', 'E', 0, 0});
    Put16(h, pe32Plus ? 0x8664 : 0x14C);  // machine
    Put16(h, 1);                          // sections
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
    Put16(h, optionalSize);
    Put16(h, 0x2102);  // executable, 32-bit words, DLL
    const std::size_t opt = h.size();
    h.resize(opt + optionalSize, 0);
    Set16(h, opt, pe32Plus ? 0x20B : 0x10B);
    auto set32 = [&](std::size_t at, std::uint32_t v) {
        Set16(h, at, static_cast<std::uint16_t>(v));
        Set16(h, at + 2, static_cast<std::uint16_t>(v >> 16));
    };
    set32(opt + 32, 0x1000);                                     // section alignment
    set32(opt + 36, 0x200);                                      // file alignment
    set32(opt + 56, kRsrcRva + ((rsrcSize + 0xFFF) & ~0xFFFu));  // size of image
    set32(opt + 60, kRsrcFile);                                  // size of headers
    const std::size_t dirs = opt + (pe32Plus ? 112 : 96);
    set32(opt + (pe32Plus ? 108 : 92), 16);
    set32(dirs + 2 * 8, kRsrcRva);
    set32(dirs + 2 * 8 + 4, rsrcSize);
    const std::size_t section = h.size();
    h.resize(section + 40, 0);
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, h.begin() + static_cast<std::ptrdiff_t>(section));
    set32(section + 8, rsrcSize);
    set32(section + 12, kRsrcRva);
    set32(section + 16, rawSize);
    set32(section + 20, kRsrcFile);
    set32(section + 36, 0x40000040u);  // initialised data, readable
    std::copy(h.begin(), h.end(), pe.begin() + 0x40);
    pe.insert(pe.end(), rsrc.begin(), rsrc.end());
    pe.resize(kRsrcFile + rawSize, 0);
    return pe;
}

Bytes MinimalElf(const Bytes& blob, bool elf64, bool bigEndian, std::string_view section) {
    Bytes out;
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    auto word = [&](std::uint64_t v) { put(v, elf64 ? 8 : 4); };
    const std::uint64_t headerSize = elf64 ? 64 : 52;
    const std::uint64_t blobAt = headerSize;  // 4-byte aligned for both classes
    std::string names(1, '\0');
    names.append(section);
    names.push_back('\0');
    names.append(".shstrtab");
    names.push_back('\0');
    const std::uint64_t namesAt = blobAt + blob.size();
    std::uint64_t tableAt = namesAt + names.size();
    tableAt = (tableAt + 7) & ~std::uint64_t{7};

    out.insert(out.end(), {0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(elf64 ? 2 : 1),
                           static_cast<std::uint8_t>(bigEndian ? 2 : 1), 1, 0});
    out.resize(16, 0);
    put(2, 2);                // ET_EXEC
    put(elf64 ? 62 : 3, 2);   // x86-64 / i386
    put(1, 4);                // version
    word(0);                  // entry
    word(0);                  // program headers
    word(tableAt);            // section headers
    put(0, 4);                // flags
    put(headerSize, 2);       // header size
    put(elf64 ? 56 : 32, 2);  // program header entry size
    put(0, 2);                // program header count
    put(elf64 ? 64 : 40, 2);  // section header entry size
    put(3, 2);                // section count
    put(2, 2);                // section-name table index
    out.insert(out.end(), blob.begin(), blob.end());
    out.insert(out.end(), names.begin(), names.end());
    out.resize(tableAt, 0);
    auto sectionHeader = [&](std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                             std::uint64_t offset, std::uint64_t size) {
        put(name, 4);
        put(type, 4);
        word(flags);
        word(0);  // address
        word(offset);
        word(size);
        put(0, 4);  // link
        put(0, 4);  // info
        word(type == 0 ? 0 : 1);
        word(0);  // entry size
    };
    sectionHeader(0, 0, 0, 0, 0);
    sectionHeader(1, 1, 2, blobAt, blob.size());  // PROGBITS, ALLOC
    sectionHeader(static_cast<std::uint32_t>(section.size() + 2), 3, 0, namesAt, names.size());
    return out;
}

}  // namespace versionres
