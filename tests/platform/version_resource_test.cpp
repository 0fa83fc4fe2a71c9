// The version-resource reader: finding VS_VERSIONINFO in PE and ELF files,
// querying it, and refusing malformed files; the file facts of the version
// report (mapped file of an address, DOS last-write time).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/file_facts.h"
#include "platform/version_resource.h"
#include "tools/versionres/versionres.h"

namespace {

using platform::Bytes;
namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX of the pattern in place, so the string must be a
        // writable copy; path_ then holds the generated unique name.
        std::string pattern = (fs::temp_directory_path() / "roriroz-vr-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload is used so that a failing removal cannot throw out of the
        // destructor.
        fs::remove_all(path_, ec);
    }
    // Writes the content in binary mode and returns the full path; the unnamed ofstream is flushed
    // and closed at the end of the statement, so the file is complete before the path is returned.
    std::string File(const std::string& name, const Bytes& content) const {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return p;
    }
    // Only forms a path and creates nothing; Path("") yields the folder itself with a trailing
    // separator.
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// A resource with two translations, an empty value and text beyond the BMP.
Bytes SampleBlob() {
    versionres::VersionInfo info;
    info.fileVersion = {1, 2, 3, 4};
    info.productVersion = {5, 6, 7, 8};
    // The German table is stored first while the translation list below names English first, so
    // tests can tell stored table order from translation order.
    info.tables = {
        {0x0407, 0x04E4, {{"CompanyName", "Beispiel GmbH"}, {"Comments", ""}}},
        {0x0409, 0x04B0, {{"ProductName", "Dialer \xF0\x9F\x98\x80 \xC3\xA4"}}},
    };
    info.translations = {{0x0409, 0x04B0}, {0x0407, 0x04E4}};
    // Encode yields the VS_VERSIONINFO bytes that every container below wraps and every query
    // reads.
    return versionres::Encode(info);
}

// Reads the index-th 32-bit word of a value in host byte order; index 2 covers bytes 8 to 11. The
// caller must make sure the value holds at least (index + 1) * 4 bytes, because nothing is checked
// here.
std::uint32_t Field(const platform::VersionValue& v, std::size_t index) {
    std::uint32_t x = 0;
    std::memcpy(&x, v.bytes.data() + index * 4, 4);
    return x;
}

// Writes v little-endian without a bounds check, so 0x010C at `at` becomes 0x0C, 0x01; at + 1 must
// lie inside b.
void Patch16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Low half first, so 0x80000010 is stored as 10 00 00 80.
void Patch32(Bytes& b, std::size_t at, std::uint32_t v) {
    Patch16(b, at, static_cast<std::uint16_t>(v));
    Patch16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// ---------------------------------------------------------------------------
// Finding the structure

struct Container {
    const char* name;
    // Wraps a resource blob into a minimal file of that container; name labels failures.
    std::function<Bytes(const Bytes&)> make;
};
// The two PE entries differ in the 64-bit flag; for ELF the second argument selects the class and
// the third selects big-endian.
const Container kContainers[] = {
    {"PE32", [](const Bytes& b) { return versionres::MinimalPe(b, false); }},
    {"PE32+", [](const Bytes& b) { return versionres::MinimalPe(b, true); }},
    {"ELF32", [](const Bytes& b) { return versionres::MinimalElf(b, false); }},
    {"ELF64", [](const Bytes& b) { return versionres::MinimalElf(b, true); }},
    {"ELF32 big-endian", [](const Bytes& b) { return versionres::MinimalElf(b, false, true); }},
    {"ELF64 big-endian", [](const Bytes& b) { return versionres::MinimalElf(b, true, true); }},
};

TEST(VersionResourceFile, EveryContainerYieldsTheStoredStructureFromMemoryAndFromDisk) {
    const Bytes blob = SampleBlob();
    TempFolder dir;
    for (const auto& c : kContainers) {
        const Bytes file = c.make(blob);
        // The in-memory and the on-disk readers must both return exactly the stored blob bytes.
        EXPECT_EQ(platform::FindVersionResource(file), blob) << c.name;
        EXPECT_EQ(platform::ReadVersionResource(dir.File("f", file)), blob) << c.name;
        // Trailing padding after the root block is not part of the resource.
        Bytes padded = blob;
        // Ten zero bytes follow the root block inside the container, yet the result must still
        // equal blob, so it ends where the root block's own length field says and not where the
        // container's data ends.
        padded.resize(blob.size() + 10, 0);
        EXPECT_EQ(platform::FindVersionResource(c.make(padded)), blob) << c.name;
    }
}

TEST(VersionResourceFile, EveryTruncationOfAFileIsNoResource) {
    const Bytes blob = SampleBlob();
    for (const auto& c : kContainers) {
        const Bytes file = c.make(blob);
        // The PE fixture ends in section padding after the structure; the ELF
        // fixture ends in its section table: cutting anything needed loses it.
        std::size_t needed = file.size();
        // A first byte of 'M' marks the PE fixture, whose structure starts at 0x258; only the
        // bytes up to 0x258 + blob.size() are needed and the padding after them may be cut. The
        // ELF fixture ends in its section table, so every byte of it is needed.
        if (file[0] == 'M') needed = 0x258 + blob.size();
        // n starts at 0, so the empty file is checked as well.
        for (std::size_t n = 0; n < needed; ++n) {
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_FALSE(platform::FindVersionResource(cut)) << c.name << " cut at " << n;
        }
    }
}

TEST(VersionResourceFile, InconsistentPeFilesHaveNoResource) {
    // Each case damages one field of a good PE32+ file. 0x3C holds the PE header offset, 0x46 the
    // section count, 0x54 the optional-header size, and 0x58 the magic (0x10B and 0x20B are the
    // known ones). At 0x58 + 108 lies the data-directory count; 0x58 + 112 + 16 is directory index
    // 2, the resource RVA. At 0x148 + 20 lies the first section's raw-data offset.
    const Bytes good = versionres::MinimalPe(SampleBlob(), true);
    // Layout of the fixture: PE header at 0x40, optional header at 0x58,
    // section table at 0x148, resource section at 0x200 (RVA 0x1000) with the
    // type directory at 0x200, name directory at 0x218, language directory at
    // 0x230, data entry at 0x248, the structure at 0x258.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // A resource directory has a 16-byte header with the ID-entry count at 14; each entry is an ID
    // then an offset whose top bit marks a subdirectory, so 0x80000018 points the name directory
    // back at 0x218 itself. The data entry holds an RVA and then a size, and byte 6 of the
    // structure is the first key character.
    const Case cases[] = {
        {"no MZ", [](Bytes& b) { b[1] = 'X'; }},
        {"PE header outside the file", [](Bytes& b) { Patch32(b, 0x3C, 0x7FFFFFF0); }},
        {"no PE signature", [](Bytes& b) { b[0x42] = 'X'; }},
        {"unknown optional-header magic", [](Bytes& b) { Patch16(b, 0x58, 0x10C); }},
        {"optional header too short", [](Bytes& b) { Patch16(b, 0x54, 100); }},
        {"two data directories only", [](Bytes& b) { Patch32(b, 0x58 + 108, 2); }},
        {"no resource directory", [](Bytes& b) { Patch32(b, 0x58 + 112 + 16, 0); }},
        {"resource RVA in no section", [](Bytes& b) { Patch32(b, 0x58 + 112 + 16, 0x9000); }},
        {"section raw data outside the file", [](Bytes& b) { Patch32(b, 0x148 + 20, 0x100000); }},
        {"absurd section count", [](Bytes& b) { Patch16(b, 0x46, 0xFFFF); }},
        {"no RT_VERSION entry", [](Bytes& b) { Patch32(b, 0x200 + 16, 3); }},
        {"named type entry", [](Bytes& b) { Patch32(b, 0x200 + 16, 0x80000010u); }},
        {"RT_VERSION is a leaf", [](Bytes& b) { Patch32(b, 0x200 + 20, 0x18); }},
        {"name directory empty", [](Bytes& b) { Patch16(b, 0x218 + 14, 0); }},
        {"language is a directory", [](Bytes& b) { Patch32(b, 0x230 + 20, 0x80000000u); }},
        {"directory points at itself", [](Bytes& b) { Patch32(b, 0x218 + 20, 0x80000018u); }},
        {"entry count past the section", [](Bytes& b) { Patch16(b, 0x200 + 14, 0xFFFF); }},
        {"data size past the section", [](Bytes& b) { Patch32(b, 0x248 + 4, 0x10000); }},
        {"data size zero", [](Bytes& b) { Patch32(b, 0x248 + 4, 0); }},
        {"data size shorter than the root", [](Bytes& b) { Patch32(b, 0x248 + 4, 40); }},
        {"data RVA outside", [](Bytes& b) { Patch32(b, 0x248, 0xFFFFFFF0u); }},
        {"root key wrong", [](Bytes& b) { b[0x258 + 6] = 'W'; }},
    };
    // The undamaged file must succeed first, or every EXPECT_FALSE below would pass for the wrong
    // reason.
    ASSERT_TRUE(platform::FindVersionResource(good));
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the damage from piling up.
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(platform::FindVersionResource(b)) << c.what;
    }
}

TEST(VersionResourceFile, InconsistentElfFilesHaveNoResource) {
    const Bytes blob = SampleBlob();
    const Bytes good = versionres::MinimalElf(blob, true);
    // Fixture layout: ELF64 header (64 bytes), the structure, the name table,
    // the section table (3 entries of 64 bytes) at the end.
    const std::size_t table = good.size() - 3 * 64;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // In the header, byte 4 is the class and byte 5 the byte order. 0x28 is the section-table
    // offset, and 0x2C is its upper half, so writing 0x10 there pushes the table past any file.
    // 0x3A is the entry size, 0x3C the entry count, and 0x3E the name-table index; type 8 is
    // NOBITS.
    const Case cases[] = {
        {"unknown class", [](Bytes& b) { b[4] = 3; }},
        {"unknown byte order", [](Bytes& b) { b[5] = 0; }},
        {"no section table", [](Bytes& b) { Patch32(b, 0x28, 0); }},
        {"section table outside the file", [](Bytes& b) { Patch32(b, 0x2C, 0x10); }},
        {"section entries too small", [](Bytes& b) { Patch16(b, 0x3A, 32); }},
        {"name table index out of range", [](Bytes& b) { Patch16(b, 0x3E, 3); }},
        {"name table outside the file",
         [&](Bytes& b) { Patch32(b, table + 2 * 64 + 0x18, 0x7FFFFFFF); }},
        {"section name cut off by its table",
         [&](Bytes& b) { Patch32(b, table + 2 * 64 + 0x20, 10); }},
        {"section without data (NOBITS)", [&](Bytes& b) { Patch32(b, table + 64 + 4, 8); }},
        {"section data outside the file",
         [&](Bytes& b) { Patch32(b, table + 64 + 0x18, 0x7FFFFF00); }},
        {"section shorter than the root", [&](Bytes& b) { Patch32(b, table + 64 + 0x20, 40); }},
        {"extended count absurd",
         [&](Bytes& b) {
             // A count of zero makes the reader take the count from section 0's size, which is
             // then set to a count that cannot fit in the file.
             Patch16(b, 0x3C, 0);
             Patch32(b, table + 0x20, 0x7FFFFFFF);
         }},
    };
    ASSERT_TRUE(platform::FindVersionResource(good));
    for (const auto& c : cases) {
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(platform::FindVersionResource(b)) << c.what;
    }
    // A section of another name is not ours.
    EXPECT_FALSE(
        platform::FindVersionResource(versionres::MinimalElf(blob, true, false, ".rodata")));
    EXPECT_FALSE(platform::FindVersionResource(
        versionres::MinimalElf(blob, true, false, ".roriroz_version2")));
    // Extended numbering: the count in section 0, the name index in its link.
    Bytes extended = good;
    // Worked through: the header count of 0 sends the reader to section 0's size, which is 3. The
    // index 0xFFFF sends it to section 0's link, which is 2. That gives the same three sections
    // and name table as before, so the blob must be found.
    Patch16(extended, 0x3C, 0);
    Patch32(extended, table + 0x20, 3);
    Patch16(extended, 0x3E, 0xFFFF);
    Patch32(extended, table + 0x28, 2);
    EXPECT_EQ(platform::FindVersionResource(extended), blob);
}

TEST(VersionResourceFile, OtherFilesHaveNoResourceAndNeverBlock) {
    TempFolder dir;
    EXPECT_FALSE(platform::ReadVersionResource(dir.Path("missing")));
    EXPECT_FALSE(platform::ReadVersionResource(dir.File("text", {'h', 'e', 'l', 'l', 'o'})));
    EXPECT_FALSE(platform::ReadVersionResource(dir.File("empty", {})));
    EXPECT_FALSE(platform::ReadVersionResource(dir.File("mz", {'M', 'Z'})));
    // Path("") names the temporary folder itself, which has no data to read.
    EXPECT_FALSE(platform::ReadVersionResource(dir.Path("")));  // a folder
    // /dev/zero never ends and carries no known signature, so the reader must give up instead of
    // reading on.
    EXPECT_FALSE(platform::ReadVersionResource("/dev/zero"));
    const std::string fifo = dir.Path("fifo");
    // Opening a FIFO for reading normally waits for a writer; if the reader waited, this test
    // would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::ReadVersionResource(fifo));  // no writer: must not wait for one
    // A name with a zero byte names no file, not the part before the zero.
    const std::string real = dir.File("x", versionres::MinimalElf(SampleBlob(), true));
    // The same name without the zero byte does read, so the failure at the next line comes from
    // the zero byte alone.
    EXPECT_TRUE(platform::ReadVersionResource(real));
    EXPECT_FALSE(platform::ReadVersionResource(real + std::string(1, '\0') + "y"));
}

// ---------------------------------------------------------------------------
// Queries

TEST(VersionResourceQuery, RootTranslationsAndStrings) {
    const Bytes blob = SampleBlob();
    const auto root = platform::QueryVersionValue(blob, "\\");
    ASSERT_TRUE(root);
    // The root value is the 52-byte fixed information, 13 words of 32 bits.
    ASSERT_EQ(root->bytes.size(), 52u);
    EXPECT_EQ(Field(*root, 0), 0xFEEF04BDu);
    // Each version pair packs into one word, major part high: {1, 2, 3, 4} gives 0x00010002 and
    // 0x00030004, and product {5, 6, ...} gives 0x00050006.
    EXPECT_EQ(Field(*root, 2), 0x00010002u);
    EXPECT_EQ(Field(*root, 3), 0x00030004u);
    EXPECT_EQ(Field(*root, 4), 0x00050006u);

    const auto translations = platform::QueryVersionTranslations(blob);
    ASSERT_TRUE(translations);
    // Translations come back in the order of the translation list, English first, not in the
    // stored table order.
    ASSERT_EQ(translations->size(), 2u);
    EXPECT_EQ((*translations)[0].language, 0x0409);
    EXPECT_EQ((*translations)[0].codePage, 0x04B0);
    EXPECT_EQ((*translations)[1].language, 0x0407);
    EXPECT_EQ((*translations)[1].codePage, 0x04E4);

    struct Case {
        const char* path;
        std::optional<std::string> text;
    };
    // The leading backslash is optional and segments match in any letter case. A key must match as
    // a whole word, so a prefix or a longer name fails. An empty value gives "" rather than
    // nullopt, a key looked up in the other table fails, and any segment below a string fails.
    const Case cases[] = {
        {"StringFileInfo\\040704E4\\CompanyName", "Beispiel GmbH"},
        {"\\StringFileInfo\\040704E4\\CompanyName", "Beispiel GmbH"},
        {"stringfileinfo\\040704e4\\COMPANYNAME", "Beispiel GmbH"},  // any letter case
        {"StringFileInfo\\040704E4\\Comments", ""},
        {"StringFileInfo\\040904B0\\ProductName", "Dialer \xF0\x9F\x98\x80 \xC3\xA4"},
        {"StringFileInfo\\040904B0\\CompanyName", std::nullopt},
        {"StringFileInfo\\040704E4\\Company", std::nullopt},
        {"StringFileInfo\\040704E4\\CompanyNameX", std::nullopt},
        {"StringFileInfo\\04070000\\CompanyName", std::nullopt},
        {"StringFileInfo\\040704E4\\CompanyName\\More", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::QueryVersionText(blob, c.path), c.text) << c.path;
}

// A structure written by hand, with the quirks other tools produce: a text
// length counted in bytes, a text without its terminator that ends with the
// block, and blocks in an unusual order.
TEST(VersionResourceQuery, HandWrittenStructureWithToolQuirks) {
    Bytes b;
    auto put16 = [&](std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Widens each ASCII character to one UTF-16 unit, adds the zero terminator, then pads to a
    // 4-byte boundary where the value starts.
    auto key = [&](const char* k) {
        for (const char* p = k; *p; ++p) put16(static_cast<std::uint8_t>(*p));
        put16(0);
        while (b.size() % 4) b.push_back(0);
    };
    // Aligns the start to 4 bytes, writes a placeholder length followed by the value length, the
    // type and the key, and returns the start for end().
    auto begin = [&](std::uint16_t valueLength, std::uint16_t type, const char* k) {
        while (b.size() % 4) b.push_back(0);
        const std::size_t at = b.size();
        put16(0);
        put16(valueLength);
        put16(type);
        key(k);
        return at;
    };
    // Sets the block length to everything written since its start, including children, so end()
    // must run innermost first. For s1, starting aligned: a 6-byte header plus 4 key bytes gives
    // 10, padding brings it to 12, and 8 value bytes make 20.
    auto end = [&](std::size_t at) { Patch16(b, at, static_cast<std::uint16_t>(b.size() - at)); };

    // Value length 0 on the root means no fixed information, so the root query gives empty bytes.
    const auto root = begin(0, 0, "VS_VERSION_INFO");  // no fixed information at all
    const auto vfi = begin(0, 1, "VarFileInfo");
    // A binary value of 4 bytes holds one language and code-page pair.
    const auto tr = begin(4, 0, "Translation");
    put16(0x0413);
    put16(0x04E4);
    end(tr);
    end(vfi);
    // StringFileInfo follows VarFileInfo here, the reverse of the sample's order.
    const auto sfi = begin(0, 1, "StringFileInfo");
    const auto table = begin(0, 1, "041304E4");
    // Read as 8 units, the value would run past the 4 units the block holds; "abc" is expected, so
    // the zero terminator is not part of the text.
    const auto s1 = begin(8, 1, "A");  // "abc" + 0 with the length in bytes
    for (char c : {'a', 'b', 'c', '\0'}) put16(static_cast<std::uint8_t>(c));
    end(s1);
    // The expected "xy" shows that text is cut at the end of the block.
    const auto s2 = begin(9, 1, "B");  // claims more than the block holds, no terminator
    for (char c : {'x', 'y'}) put16(static_cast<std::uint8_t>(c));
    end(s2);
    // Three units: a lone high surrogate, 'z' and the terminator; the surrogate turns into U+FFFD.
    const auto s3 = begin(3, 1, "C");  // a lone surrogate
    put16(0xD800);
    put16('z');
    put16(0);
    end(s3);
    end(table);
    end(sfi);
    end(root);

    const auto resource = platform::ParseVersionResource(b);
    ASSERT_TRUE(resource);
    const auto rootValue = platform::QueryVersionValue(*resource, "\\");
    ASSERT_TRUE(rootValue);
    EXPECT_TRUE(rootValue->bytes.empty());
    const auto translations = platform::QueryVersionTranslations(*resource);
    ASSERT_TRUE(translations);
    ASSERT_EQ(translations->size(), 1u);
    EXPECT_EQ((*translations)[0].language, 0x0413);
    EXPECT_EQ(platform::QueryVersionText(*resource, "StringFileInfo\\041304E4\\A"), "abc");
    EXPECT_EQ(platform::QueryVersionText(*resource, "StringFileInfo\\041304E4\\B"), "xy");
    EXPECT_EQ(platform::QueryVersionText(*resource, "StringFileInfo\\041304E4\\C"),
              "\xEF\xBF\xBDz");
}

TEST(VersionResourceQuery, MalformedBlocksEndTheSearchInsteadOfLooping) {
    const Bytes blob = SampleBlob();
    // Offsets in the sample: root key and fixed information take 92 bytes,
    // StringFileInfo starts at 92, its first table at 128, the first string
    // at 152.
    ASSERT_EQ(blob[92 + 6], 'S');
    ASSERT_EQ(blob[128 + 6], '0');
    ASSERT_EQ(blob[152 + 6], 'C');
    struct Case {
        const char* what;
        std::size_t at;
        std::uint16_t value;
    };
    // Each case overwrites a block's length field. A length of zero used as a step would never
    // advance, 4 is shorter than the 6-byte header, and 0x4000 runs past the parent.
    const Case cases[] = {
        {"child of length zero", 152, 0},
        {"child shorter than a header", 152, 4},
        {"child longer than its parent", 152, 0x4000},
        {"table of length zero", 128, 0},
    };
    for (const auto& c : cases) {
        Bytes b = blob;
        Patch16(b, c.at, c.value);
        EXPECT_FALSE(platform::QueryVersionText(b, "StringFileInfo\\040704E4\\CompanyName"))
            << c.what;
        // The sibling VarFileInfo after StringFileInfo stays reachable.
        EXPECT_TRUE(platform::QueryVersionTranslations(b)) << c.what;
    }
    // Root problems make the whole structure invalid.
    Bytes shortRoot = blob;
    // A length of 5 is shorter than the root's own header.
    Patch16(shortRoot, 0, 5);
    EXPECT_FALSE(platform::ParseVersionResource(shortRoot));
    Bytes longRoot = blob;
    Patch16(longRoot, 0, static_cast<std::uint16_t>(blob.size() + 1));
    EXPECT_FALSE(platform::ParseVersionResource(longRoot));
    // Thirty bytes hold the 6-byte header and 12 key units; the terminator would sit at bytes 36
    // and 37.
    Bytes unterminatedKey(blob.begin(), blob.begin() + 30);  // key cut before its zero
    // The length is made to match the cut buffer, so only the missing key terminator can fail.
    Patch16(unterminatedKey, 0, 30);
    EXPECT_FALSE(platform::ParseVersionResource(unterminatedKey));
    Bytes bigBinary = blob;
    // Offset 2 is the value length of the root.
    Patch16(bigBinary, 2, 0x4000);  // fixed information longer than the block
    EXPECT_FALSE(platform::ParseVersionResource(bigBinary));
    EXPECT_FALSE(platform::QueryVersionValue(bigBinary, "\\"));
    EXPECT_FALSE(platform::ParseVersionResource(Bytes{}));
}

TEST(VersionResourceText, Utf16ToUtf8) {
    struct Case {
        std::vector<std::uint16_t> units;
        std::string utf8;
    };
    // Units below 0x80 give one byte, 0xE4 two, and 0x20AC three. A surrogate pair gives four
    // bytes, and 0xDBFF 0xDFFF is the highest code point, U+10FFFF. Every unpaired surrogate
    // becomes one U+FFFD, and a zero unit is kept as a zero byte rather than ending the text.
    const Case cases[] = {
        {{'A', 0xE4, 0x20AC}, "A\xC3\xA4\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
        {{0xD83D}, "\xEF\xBF\xBD"},                      // high surrogate at the end
        {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},
        {{0}, std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        Bytes b;
        for (auto u : c.units) {
            b.push_back(static_cast<std::uint8_t>(u));
            b.push_back(static_cast<std::uint8_t>(u >> 8));
        }
        EXPECT_EQ(platform::Utf16LeToUtf8(b), c.utf8);
        b.push_back('!');  // an odd trailing byte is dropped
        EXPECT_EQ(platform::Utf16LeToUtf8(b), c.utf8);
    }
}

TEST(VersionResourceText, LanguageNames) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x0407, "German (Germany)"},         {0x0409, "English (United States)"},
        {0x0000, "Language Neutral"},         {0x0C07, "German (Austria)"},
        {0x0401, "Arabic (Saudi Arabia)"},    {0x1809, "English (Ireland)"},
        {0x0809, "English (United Kingdom)"}, {0x040C, "French (France)"},
        {0x1234, "Unknown language 0x1234"},  {0xFFFF, "Unknown language 0xFFFF"},
    };
    // Unknown IDs give the fixed text and four uppercase hex digits, as 0x1234 and 0xFFFF show.
    for (const auto& [id, name] : cases) EXPECT_EQ(platform::LanguageName(id), name) << id;
}

// ---------------------------------------------------------------------------
// The build-time writer's input: version numbers and the description file

TEST(VersionResourceWriter, VersionNumbers) {
    // Missing parts become 0 and each part must fit 16 bits; empty parts, a fifth part, letters
    // and a seven-digit part are refused, the last even though its value is 1.
    const std::pair<const char*, std::optional<versionres::Version>> cases[] = {
        {"1.0.0.0", versionres::Version{1, 0, 0, 0}},
        {"65535.2.3.4", versionres::Version{65535, 2, 3, 4}},
        {"7", versionres::Version{7, 0, 0, 0}},
        {"1.2", versionres::Version{1, 2, 0, 0}},
        {"65536.0.0.0", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"", std::nullopt},
        {"a.b", std::nullopt},
        {"0000001.2", std::nullopt},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(versionres::ParseVersion(text), version) << text;
}

TEST(VersionResourceWriter, DescriptionFile) {
    std::string error;
    // The input starts with a UTF-8 byte-order mark and mixes a comment, a blank line, CRLF,
    // spaces around names and values, an empty value, and a second '=' inside a value.
    const auto info = versionres::ParseDescription(
        "\xEF\xBB\xBF# comment\n\nTranslation = 040704E4\r\n  CompanyName =  VORT  \n"
        "Empty =\nFileDescription = a = b \xC3\xA4\n",
        {1, 2, 3, 4}, error);
    ASSERT_TRUE(info) << error;
    ASSERT_EQ(info->tables.size(), 1u);
    EXPECT_EQ(info->tables[0].language, 0x0407);
    EXPECT_EQ(info->tables[0].codePage, 0x04E4);
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"CompanyName", "VORT"},
        {"Empty", ""},
        {"FileDescription", "a = b \xC3\xA4"},
        {"FileVersion", "1.2.3.4"},
        {"ProductVersion", "1.2.3.4"}};
    EXPECT_EQ(info->tables[0].strings, strings);
    ASSERT_EQ(info->translations.size(), 1u);

    // Messages name the 1-based line, a second Translation line is refused, and FileVersion may
    // not be given because it comes from the version argument.
    const std::pair<const char*, const char*> bad[] = {
        {"CompanyName = VORT\n", "no Translation given"},
        {"Translation = 0407\n", "line 1: Translation needs"},
        {"Translation = 040704E4\nTranslation = 040904B0\n", "line 2: Translation needs"},
        {"Translation = 040704E4\nno equals sign\n", "line 2: expected Name = Value"},
        {"Translation = 040704E4\nA = 1\nA = 2\n", "line 3: \"A\" given twice"},
        {"Translation = 040704E4\nFileVersion = 9\n", "line 2: FileVersion comes from"},
        {"Translation = 040704E4\nA\\B = 1\n", "line 2: bad name"},
        {"Translation = 040704E4\n = 1\n", "line 2: bad name"},
    };
    for (const auto& [text, message] : bad) {
        EXPECT_FALSE(versionres::ParseDescription(text, {1, 0, 0, 0}, error)) << text;
        // rfind with position 0 only checks whether the error text starts with the message.
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

TEST(VersionResourceWriter, OversizedResourceIsRefused) {
    versionres::VersionInfo info;
    // 40000 characters become 80000 bytes of UTF-16, beyond what a 16-bit block length can hold
    // (65535), so Encode returns empty bytes.
    info.tables = {{0x0409, 0x04B0, {{"Comments", std::string(40000, 'x')}}}};
    info.translations = {{0x0409, 0x04B0}};
    EXPECT_TRUE(versionres::Encode(info).empty());
    // 30000 characters take 60000 bytes, and together with the headers they still fit.
    info.tables[0].strings[0].second.resize(30000);
    EXPECT_EQ(
        platform::QueryVersionText(versionres::Encode(info), "StringFileInfo\\040904B0\\Comments"),
        std::string(30000, 'x'));
}

// ---------------------------------------------------------------------------
// File facts

TEST(FileFacts, MappedFilePathFromAMapsTable) {
    // Lines follow the /proc maps layout: range, permissions, offset, device, inode and path. The
    // path may hold spaces, and " (deleted)" stays part of it.
    const std::string maps =
        "00400000-00452000 r-xp 00000000 08:02 173521      /usr/bin/dial er\n"
        "00651000-00652000 rw-p 00051000 08:02 173521      /usr/bin/dial er\n"
        "0e3a0000-0e3c1000 rw-p 00000000 00:00 0           [heap]\n"
        "7f1e00000000-7f1e00021000 rw-p 00000000 00:00 0 \n"
        "7f1e10000000-7f1e10001000 r--p 00000000 08:02 99  /tmp/gone.so (deleted)\n"
        "garbage line\n"
        "7ffd00000000-7ffd00001000 r-xp 00000000 00:00 0   [vdso]";
    // Range ends are exclusive, so 0x00452000 falls outside. Lines without a path, the bracketed
    // names, the garbage line and unmapped addresses all give "".
    const std::pair<std::uintptr_t, std::string> cases[] = {
        {0x00400000, "/usr/bin/dial er"},
        {0x00451FFF, "/usr/bin/dial er"},
        {0x00452000, ""},
        {0x00651000, "/usr/bin/dial er"},
        {0x0e3a0010, ""},
        {0x7f1e00000010, ""},
        {0x7f1e10000000, "/tmp/gone.so (deleted)"},
        {0x7ffd00000000, ""},
        {0x10, ""},
    };
    for (const auto& [address, path] : cases)
        EXPECT_EQ(platform::MappedFilePathIn(maps, address), path) << std::hex << address;
}

TEST(FileFacts, DosDateTimeRules) {
    auto local = [](int year, int sec) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = 5;
        t.tm_mday = 15;
        t.tm_hour = 10;
        t.tm_min = 20;
        t.tm_sec = sec;
        return t;
    };
    // 1979 lies before the first DOS year (1980) and 2108 after the last (2107).
    EXPECT_FALSE(platform::ToDosDateTime(local(1979, 58)));
    EXPECT_FALSE(platform::ToDosDateTime(local(2108, 0)));
    ASSERT_TRUE(platform::ToDosDateTime(local(1980, 0)));
    ASSERT_TRUE(platform::ToDosDateTime(local(2107, 59)));
    // DOS time stores seconds in 2-second steps, so odd seconds round down: 59 gives 58, 31 gives
    // 30, 1 gives 0.
    EXPECT_EQ(platform::ToDosDateTime(local(2107, 59))->tm_sec, 58);
    EXPECT_EQ(platform::ToDosDateTime(local(2020, 31))->tm_sec, 30);
    EXPECT_EQ(platform::ToDosDateTime(local(2020, 30))->tm_sec, 30);
    EXPECT_EQ(platform::ToDosDateTime(local(2020, 1))->tm_sec, 0);
}

}  // namespace
