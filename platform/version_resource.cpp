/*
 * Finds and reads a Windows version resource (a VS_VERSIONINFO tree) inside a PE or ELF file,
 * either on disk or in memory. Each container walk reads through a Source, whose Read refuses any
 * range outside the data, so a bad offset or a truncated file ends the search with nullopt.
 * FromSource picks the walk from the leading magic bytes. Both walks end in ParseVersionResource,
 * which checks the root key and cuts the bytes to the root block's length. The Query functions
 * then follow a backslash-separated key path through nested blocks with ReadBlock and FindChild,
 * and decode UTF-16LE text.
 */
#include "platform/version_resource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// The root block's 16-bit length bounds every version resource.
constexpr std::size_t kMaxResourceSize = 0xFFFF;
// Bounds for the container walks, far above what real files hold.
constexpr std::uint32_t kMaxElfSections = 0x10000;
constexpr std::uint32_t kMaxPeSections = 0xFFFF;

// ---------------------------------------------------------------------------
// Random access to the bytes of a file or of a buffer. Read answers false for
// any range that is not wholly inside the data.

class Source {
  public:
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    virtual bool Read(std::uint64_t offset, void* out, std::size_t length) const = 0;

    // Written as a subtraction so that offset + length cannot overflow: on a 100-byte source,
    // offset 10 with length UINT64_MAX fails because UINT64_MAX > 90.
    bool Contains(std::uint64_t offset, std::uint64_t length) const {
        return offset <= Size() && length <= Size() - offset;
    }
    // Allocates only after the range has been checked against the data.
    std::optional<Bytes> ReadBytes(std::uint64_t offset, std::size_t length) const {
        if (!Contains(offset, length)) return std::nullopt;
        Bytes bytes(length);
        // A zero length gives an empty vector without calling Read.
        if (length != 0 && !Read(offset, bytes.data(), length)) return std::nullopt;
        return bytes;
    }
};

// Reads from the caller's bytes through a view, so those bytes must outlive the source.
class MemorySource final : public Source {
  public:
    explicit MemorySource(ByteView data) : data_(data) {}
    std::uint64_t Size() const override { return data_.size(); }
    bool Read(std::uint64_t offset, void* out, std::size_t length) const override {
        if (!Contains(offset, length)) return false;
        if (length != 0) std::memcpy(out, data_.data() + offset, length);
        return true;
    }

  private:
    ByteView data_;
};

// Holds a descriptor of a regular file and its size taken at open. A failed open, a failed fstat
// or a file that is not regular leaves it closed with size 0, so every Read fails.
class FileSource final : public Source {
  public:
    explicit FileSource(const std::string& path) {
        // O_NONBLOCK: a FIFO must not hang the open; only regular files are read.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) return;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
            Close();
            return;
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t length) const override {
        if (fd_ < 0 || !Contains(offset, length)) return false;
        // pread takes a signed off_t, so a larger offset cannot be expressed and is refused.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        auto* p = static_cast<unsigned char*>(out);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n =
                ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // error, or the file shrank under us
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Little- and big-endian fields.

std::uint16_t Le16(const std::uint8_t* p) {
    // The bytes promote to int, so p[1] << 8 keeps its bits until the final cast.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Byte order is chosen per ELF file from its header; the PE walk reads its fields with Le16 and
// Le32 directly.
struct Endian {
    bool big = false;
    std::uint16_t U16(const std::uint8_t* p) const {
        return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : Le16(p);
    }
    std::uint32_t U32(const std::uint8_t* p) const {
        if (!big) return Le32(p);
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
    }
    std::uint64_t U64(const std::uint8_t* p) const {
        const std::uint64_t a = U32(p), b = U32(p + 4);
        // For big-endian the first word is the high half: bytes 00 00 00 01 00 00 00 02 give
        // 0x0000000100000002.
        return big ? (a << 32 | b) : (b << 32 | a);
    }
};

// ---------------------------------------------------------------------------
// PE: DOS header -> PE header -> optional header -> data directory 2 (the
// resources) -> resource tree RT_VERSION / first name / first language ->
// data entry. Addresses in the tree are RVAs, mapped to file offsets through
// the section table.

struct PeSection {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// Walks one PE image. VersionResource fills sections_ before FromResourceTree maps RVAs through
// it, so it is the entry point.
class PeImage {
  public:
    explicit PeImage(const Source& src) : src_(src) {}

    std::optional<Bytes> VersionResource() {
        std::uint8_t dos[64];
        if (!src_.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
        // The word at 0x3C gives the file offset of the PE signature; any value is accepted here
        // because Read checks the range.
        const std::uint64_t peOffset = Le32(dos + 0x3C);
        std::uint8_t fileHeader[24];
        if (!src_.Read(peOffset, fileHeader, sizeof fileHeader) ||
            std::memcmp(fileHeader, "PE\0\0", 4) != 0)
            return std::nullopt;
        // NumberOfSections and SizeOfOptionalHeader come from the COFF header that follows the
        // four-byte signature.
        const std::uint32_t sectionCount = Le16(fileHeader + 6);
        const std::uint32_t optionalSize = Le16(fileHeader + 20);
        const std::uint64_t optionalOffset = peOffset + sizeof fileHeader;

        std::uint8_t magic[2];
        if (!src_.Read(optionalOffset, magic, sizeof magic)) return std::nullopt;
        std::uint32_t countAt = 0, directoriesAt = 0;
        // 0x10B marks PE32 and 0x20B PE32+; the wider PE32+ fields push the directory count and
        // the directory array 16 bytes later.
        switch (Le16(magic)) {
            case 0x10B:
                countAt = 92, directoriesAt = 96;
                break;
            case 0x20B:
                countAt = 108, directoriesAt = 112;
                break;
            default:
                return std::nullopt;
        }
        constexpr std::uint32_t kResourceDirectory = 2;
        // Each directory entry is 8 bytes (RVA, size), so the resource entry sits at 96 + 16 = 112
        // in PE32 and at 128 in PE32+. The optional header must then be at least 120 or 136 bytes
        // long.
        const std::uint32_t entryAt = directoriesAt + kResourceDirectory * 8;
        if (optionalSize < entryAt + 8) return std::nullopt;
        std::uint8_t count[4], entry[8];
        // The directory count must exceed 2, or entry 2 does not exist.
        if (!src_.Read(optionalOffset + countAt, count, sizeof count) ||
            Le32(count) <= kResourceDirectory ||
            !src_.Read(optionalOffset + entryAt, entry, sizeof entry))
            return std::nullopt;
        const std::uint32_t resourceRva = Le32(entry);
        // A zero RVA or a zero size means the image declares no resources.
        if (resourceRva == 0 || Le32(entry + 4) == 0) return std::nullopt;

        if (sectionCount > kMaxPeSections) return std::nullopt;
        // The section table starts after the optional header's declared size, not after the fields
        // read here; each section header is 40 bytes.
        const std::uint64_t tableOffset = optionalOffset + optionalSize;
        // The whole table is checked as one range, so a truncated table fails before reserve.
        if (!src_.Contains(tableOffset, std::uint64_t{sectionCount} * 40)) return std::nullopt;
        sections_.reserve(sectionCount);
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            std::uint8_t header[40];
            if (!src_.Read(tableOffset + std::uint64_t{i} * 40, header, sizeof header))
                return std::nullopt;
            // VirtualAddress, SizeOfRawData and PointerToRawData of the section header.
            sections_.push_back({Le32(header + 12), Le32(header + 16), Le32(header + 20)});
        }
        return FromResourceTree(resourceRva);
    }

  private:
    // One high bit means two things: in an entry's name it marks a string name, and in its offset
    // it marks a subdirectory rather than a data entry.
    static constexpr std::uint32_t kSubdirectory = 0x80000000u;
    static constexpr std::uint32_t kNamedEntry = 0x80000000u;
    static constexpr std::uint32_t kRtVersion = 16;

    struct DirectoryEntry {
        std::uint32_t name = 0;
        std::uint32_t offset = 0;
    };

    // File offset of [rva, rva + length), which must lie in one section's raw data.
    std::optional<std::uint64_t> Map(std::uint64_t rva, std::uint64_t length) const {
        // Only raw data counts, so a section's zero-filled virtual tail is unreadable, and the
        // first section that holds the whole range wins. Example: a section at RVA 0x2000 with raw
        // size 0x400 at file offset 0x600 maps RVA 0x2010 with length 16 to offset 0x610.
        for (const auto& s : sections_) {
            if (rva < s.virtualAddress) continue;
            const std::uint64_t delta = rva - s.virtualAddress;
            if (delta < s.rawSize && length <= s.rawSize - delta) return s.rawOffset + delta;
        }
        return std::nullopt;
    }

    bool ReadRva(std::uint64_t rva, void* out, std::size_t length) const {
        const auto offset = Map(rva, length);
        return offset && src_.Read(*offset, out, length);
    }

    std::optional<std::vector<DirectoryEntry>> Directory(std::uint64_t rva) const {
        std::uint8_t header[16];
        if (!ReadRva(rva, header, sizeof header)) return std::nullopt;
        // The header's last two words count the named and the id entries. Both lists follow the
        // 16-byte header as 8-byte entries and are read as one array, checked by Map and ReadBytes
        // before any allocation.
        const std::size_t count = std::size_t{Le16(header + 12)} + Le16(header + 14);
        const auto offset = Map(rva + sizeof header, count * 8);
        if (!offset) return std::nullopt;
        const auto raw = src_.ReadBytes(*offset, count * 8);
        if (!raw) return std::nullopt;
        std::vector<DirectoryEntry> entries(count);
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = {Le32(raw->data() + i * 8), Le32(raw->data() + i * 8 + 4)};
        return entries;
    }

    std::optional<Bytes> FromResourceTree(std::uint32_t root) const {
        const auto types = Directory(root);
        if (!types) return std::nullopt;
        // Only a numeric id entry can be the version type; a string-named entry is skipped.
        const auto version = std::find_if(types->begin(), types->end(), [](const auto& e) {
            return (e.name & kNamedEntry) == 0 && e.name == kRtVersion;
        });
        // The type level must point to a subdirectory of names.
        if (version == types->end() || (version->offset & kSubdirectory) == 0) return std::nullopt;

        // Offsets inside the tree are relative to the root's RVA once the subdirectory bit is
        // stripped.
        const auto names = Directory(std::uint64_t{root} + (version->offset & ~kSubdirectory));
        // Only the first name and, below it, the first language are taken. A leaf at the name
        // level, or a subdirectory at the language level, ends the search.
        if (!names || names->empty() || (names->front().offset & kSubdirectory) == 0)
            return std::nullopt;
        const auto languages =
            Directory(std::uint64_t{root} + (names->front().offset & ~kSubdirectory));
        if (!languages || languages->empty() || (languages->front().offset & kSubdirectory) != 0)
            return std::nullopt;

        std::uint8_t dataEntry[16];
        // The leaf is a data entry: its first word is an RVA of the data itself, not relative to
        // the root, and its second word is the size.
        if (!ReadRva(std::uint64_t{root} + languages->front().offset, dataEntry, sizeof dataEntry))
            return std::nullopt;
        // A larger size is cut to the cap rather than refused, and ParseVersionResource trims the
        // bytes to the root block's own length afterwards.
        const std::size_t size = std::min<std::size_t>(Le32(dataEntry + 4), kMaxResourceSize);
        const auto offset = Map(Le32(dataEntry), size);
        if (size == 0 || !offset) return std::nullopt;
        const auto data = src_.ReadBytes(*offset, size);
        if (!data) return std::nullopt;
        return ParseVersionResource(*data);
    }

    const Source& src_;
    std::vector<PeSection> sections_;
};

// ---------------------------------------------------------------------------
// ELF: the section header table, the section-name string table, and the
// section named ".roriroz_version", whose contents are a VS_VERSIONINFO.

struct ElfSection {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

std::optional<Bytes> ElfVersionResource(const Source& src) {
    std::uint8_t header[64];
    // Reads the 16 identification bytes first to learn the class and byte order, then rereads the
    // full header, whose size depends on the class.
    if (!src.Read(0, header, 16) || std::memcmp(header,
                                                "\x7F"
                                                "ELF",
                                                4) != 0)
        return std::nullopt;
    // Class 1 is 32-bit and class 2 is 64-bit; data encoding 1 is little-endian and 2 is
    // big-endian; any other value is refused.
    const bool is64 = header[4] == 2;
    if (header[4] != 1 && !is64) return std::nullopt;
    if (header[5] != 1 && header[5] != 2) return std::nullopt;
    const Endian e{header[5] == 2};
    if (!src.Read(0, header, is64 ? 64 : 52)) return std::nullopt;

    // The section table's offset, entry size, entry count and name-table index, each at its
    // per-class offset.
    const std::uint64_t tableOffset = is64 ? e.U64(header + 0x28) : e.U32(header + 0x20);
    const std::uint32_t entrySize = e.U16(header + (is64 ? 0x3A : 0x2E));
    std::uint32_t count = e.U16(header + (is64 ? 0x3C : 0x30));
    std::uint32_t namesIndex = e.U16(header + (is64 ? 0x3E : 0x32));
    // A smaller entry size than the class needs would let the 40 or 64 bytes read for each entry
    // overlap the next one.
    if (tableOffset == 0 || entrySize < (is64 ? 64u : 40u)) return std::nullopt;

    auto section = [&](std::uint32_t index) -> std::optional<ElfSection> {
        // index never exceeds kMaxElfSections and entrySize fits in 16 bits, so the product fits;
        // only the sum with tableOffset can wrap.
        const std::uint64_t at = tableOffset + std::uint64_t{index} * entrySize;
        if (at < tableOffset) return std::nullopt;  // wrapped around
        std::uint8_t h[64];
        if (!src.Read(at, h, is64 ? 64 : 40)) return std::nullopt;
        if (is64)
            return ElfSection{e.U32(h), e.U32(h + 4), e.U64(h + 0x18), e.U64(h + 0x20),
                              e.U32(h + 0x28)};
        return ElfSection{e.U32(h), e.U32(h + 4), e.U32(h + 0x10), e.U32(h + 0x14),
                          e.U32(h + 0x18)};
    };

    // Extended numbering: the real counts sit in section 0.
    constexpr std::uint32_t kShnXindex = 0xFFFF;
    // When the count field is 0, section 0's size holds the count, capped at kMaxElfSections. When
    // the name index is 0xFFFF, section 0's link field holds that index.
    if (count == 0 || namesIndex == kShnXindex) {
        const auto first = section(0);
        if (!first) return std::nullopt;
        if (count == 0) {
            if (first->size == 0 || first->size > kMaxElfSections) return std::nullopt;
            count = static_cast<std::uint32_t>(first->size);
        }
        if (namesIndex == kShnXindex) namesIndex = first->link;
    }
    // The name table must be inside the section table and hold file bytes, which a NOBITS section
    // does not.
    if (namesIndex >= count) return std::nullopt;
    const auto names = section(namesIndex);
    constexpr std::uint32_t kShtNobits = 8;
    if (!names || names->type == kShtNobits || !src.Contains(names->offset, names->size))
        return std::nullopt;

    // The wanted name keeps its terminator, so a longer name that only begins with it does not
    // match.
    std::array<char, kVersionSectionName.size() + 1> wanted{};
    std::copy(kVersionSectionName.begin(), kVersionSectionName.end(), wanted.begin());
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto s = section(i);
        if (!s) return std::nullopt;
        // A name offset too near the end of the string table to hold the whole wanted name and its
        // terminator is skipped without a read.
        if (s->name >= names->size || names->size - s->name < wanted.size()) continue;
        std::array<char, kVersionSectionName.size() + 1> name{};
        if (!src.Read(names->offset + s->name, name.data(), name.size())) return std::nullopt;
        if (name != wanted) continue;
        // The first section with the wanted name decides: if it is empty or holds no file bytes,
        // the search ends there.
        if (s->type == kShtNobits || s->size == 0) return std::nullopt;
        const auto data = src.ReadBytes(s->offset, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                       s->size, kMaxResourceSize)));
        if (!data) return std::nullopt;
        return ParseVersionResource(*data);
    }
    return std::nullopt;
}

// PE needs only two magic bytes, so a two-byte input can still be tested; four bytes are read only
// for the ELF test.
std::optional<Bytes> FromSource(const Source& src) {
    std::uint8_t magic[4];
    if (!src.Read(0, magic, 2)) return std::nullopt;
    if (magic[0] == 'M' && magic[1] == 'Z') return PeImage(src).VersionResource();
    if (src.Read(0, magic, 4) && std::memcmp(magic,
                                             "\x7F"
                                             "ELF",
                                             4) == 0)
        return ElfVersionResource(src);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// VS_VERSIONINFO blocks: WORD wLength, WORD wValueLength, WORD wType, the key
// as zero-terminated UTF-16LE, padding to 32 bits, the value (wValueLength
// bytes for binary values, characters for text), padding, the children.
// Offsets are from the start of the resource, which Windows keeps 32-bit
// aligned.

struct Block {
    // Offsets into the resource for one parsed block, each clamped to lie between the block's
    // start and its end.
    std::size_t end = 0;
    std::size_t keyBegin = 0;
    std::size_t keyUnits = 0;
    std::size_t valueBegin = 0;
    std::size_t valueBytes = 0;
    bool text = false;
    std::size_t childrenBegin = 0;
};

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
constexpr std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

// Parses the block at begin, which must end by limit, normally its parent's end. The header's
// three words, 6 bytes, are the least a block can hold, and wLength counts the header, key, value
// and children together.
std::optional<Block> ReadBlock(ByteView data, std::size_t begin, std::size_t limit) {
    if (limit > data.size() || begin > limit || limit - begin < 6) return std::nullopt;
    const std::uint8_t* p = data.data() + begin;
    const std::size_t length = Le16(p);
    if (length < 6 || length > limit - begin) return std::nullopt;
    Block b;
    b.end = begin + length;
    const std::size_t valueLength = Le16(p + 2);
    b.text = Le16(p + 4) == 1;
    b.keyBegin = begin + 6;
    std::size_t at = b.keyBegin;
    // The key is scanned two bytes at a time up to its zero unit, never past the block's end.
    while (true) {
        if (b.end - at < 2) return std::nullopt;  // key without its terminator
        if (Le16(data.data() + at) == 0) break;
        at += 2;
    }
    b.keyUnits = (at - b.keyBegin) / 2;
    // Example: a block at 0 keyed "Translation" (11 units) has its key end at 6 + 22 = 28 and its
    // terminator at 28 to 29, so the value starts at Align4(30) = 32.
    b.valueBegin = std::min(Align4(at + 2), b.end);
    const std::size_t room = b.end - b.valueBegin;
    // For text, a wValueLength of 5 with 8 bytes of room gives 8 value bytes, and with 12 bytes of
    // room gives 10; the byte count is kept even.
    if (b.text) {
        // Tools disagree on whether a text length counts characters or
        // bytes; the text never reaches past its block.
        b.valueBytes = std::min(valueLength * 2, room & ~std::size_t{1});
    } else {
        // A binary value must fit wholly inside its block, or the block is refused.
        if (valueLength > room) return std::nullopt;
        b.valueBytes = valueLength;
    }
    // Children start at the next 4-byte boundary after the value, clamped to the block's end, so a
    // block without a tail has no children.
    b.childrenBegin = std::min(Align4(b.valueBegin + b.valueBytes), b.end);
    return b;
}

// Decodes the key and compares it with wanted, ignoring ASCII case only; the lengths must match.
bool KeyEquals(ByteView data, const Block& b, std::string_view wanted) {
    const std::string key = Utf16LeToUtf8(data.subspan(b.keyBegin, b.keyUnits * 2));
    return std::equal(key.begin(), key.end(), wanted.begin(), wanted.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// Scans the parent's children in order and returns the first with a matching key. A malformed
// child stops the scan with nullopt rather than being skipped.
std::optional<Block> FindChild(ByteView data, const Block& parent, std::string_view key) {
    std::size_t at = parent.childrenBegin;
    while (at < parent.end) {
        const auto child = ReadBlock(data, at, parent.end);
        if (!child) return std::nullopt;
        if (KeyEquals(data, *child, key)) return child;
        at = Align4(child->end);  // strictly ahead: a block is at least 6 bytes
    }
    return std::nullopt;
}

// Encodes one code point as 1 to 4 UTF-8 bytes; Utf16LeToUtf8 passes at most 0x10FFFF and never a
// lone surrogate.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<Bytes> ReadVersionResource(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;  // no such file name
    // The file is opened read-only and closed when file leaves scope at the return.
    const FileSource file(path);
    if (!file.IsOpen()) return std::nullopt;
    return FromSource(file);
}

std::optional<Bytes> FindVersionResource(ByteView file) {
    return FromSource(MemorySource(file));
}

// Skips the magic-byte dispatch; the PE walk still checks both the MZ and the PE signatures
// itself.
std::optional<Bytes> FindVersionResourceInPe(ByteView file) {
    const MemorySource src(file);
    return PeImage(src).VersionResource();
}

// The ELF walk still checks the ELF magic itself.
std::optional<Bytes> FindVersionResourceInElf(ByteView file) {
    return ElfVersionResource(MemorySource(file));
}

// Accepts only a root block keyed VS_VERSION_INFO, and returns a copy of just its wLength bytes,
// so any padding after it is dropped.
std::optional<Bytes> ParseVersionResource(ByteView data) {
    const auto root = ReadBlock(data, 0, std::min(data.size(), kMaxResourceSize));
    if (!root || !KeyEquals(data, *root, "VS_VERSION_INFO")) return std::nullopt;
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(root->end));
}

// Empty path parts are skipped, so "\VarFileInfo\Translation" splits into "", "VarFileInfo" and
// "Translation", the first of which is ignored. An empty path gives the root's own value.
std::optional<VersionValue> QueryVersionValue(ByteView resource, std::string_view subBlock) {
    auto block = ReadBlock(resource, 0, resource.size());
    if (!block) return std::nullopt;
    while (!subBlock.empty()) {
        const auto slash = subBlock.find('\\');
        const std::string_view key = subBlock.substr(0, slash);
        subBlock =
            slash == std::string_view::npos ? std::string_view{} : subBlock.substr(slash + 1);
        if (key.empty()) continue;
        block = FindChild(resource, *block, key);
        if (!block) return std::nullopt;
    }
    // The value's bytes point into resource and are valid only as long as resource's bytes are.
    return VersionValue{resource.subspan(block->valueBegin, block->valueBytes), block->text};
}

std::optional<std::string> QueryVersionText(ByteView resource, std::string_view subBlock) {
    const auto value = QueryVersionValue(resource, subBlock);
    if (!value) return std::nullopt;
    std::size_t units = 0;
    // The text stops at the first zero unit or at the value's end; an odd trailing byte is
    // ignored.
    while (units * 2 + 1 < value->bytes.size() && Le16(value->bytes.data() + units * 2) != 0)
        ++units;
    return Utf16LeToUtf8(value->bytes.first(units * 2));
}

std::optional<std::vector<VersionTranslation>> QueryVersionTranslations(ByteView resource) {
    const auto value = QueryVersionValue(resource, "\\VarFileInfo\\Translation");
    if (!value) return std::nullopt;
    // Each entry is two little-endian words, taken in the order the struct's members are listed; a
    // trailing partial entry is dropped.
    std::vector<VersionTranslation> translations(value->bytes.size() / 4);
    for (std::size_t i = 0; i < translations.size(); ++i) {
        const std::uint8_t* p = value->bytes.data() + i * 4;
        translations[i] = {Le16(p), Le16(p + 2)};
    }
    return translations;
}

// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. Any unpaired surrogate becomes U+FFFD, and an odd last byte is
// ignored.
std::string Utf16LeToUtf8(ByteView bytes) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t u = Le16(bytes.data() + i * 2);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = Le16(bytes.data() + i * 2 + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? kReplacement : u);
    }
    return out;
}

// Returns the table's name for a known language id, and text of the form "Unknown language 0x0C0B"
// for any other id.
std::string LanguageName(std::uint16_t language) {
    struct Entry {
        std::uint16_t id;
        const char* name;
    };
    // Sorted by identifier. The names are the English ones Windows gives.
    static constexpr Entry kLanguages[] = {
        {0x0000, "Language Neutral"},
        {0x007F, "Invariant Language (Invariant Country)"},
        {0x0401, "Arabic (Saudi Arabia)"},
        {0x0402, "Bulgarian (Bulgaria)"},
        {0x0403, "Catalan (Catalan)"},
        {0x0404, "Chinese (Traditional, Taiwan)"},
        {0x0405, "Czech (Czech Republic)"},
        {0x0406, "Danish (Denmark)"},
        {0x0407, "German (Germany)"},
        {0x0408, "Greek (Greece)"},
        {0x0409, "English (United States)"},
        {0x040A, "Spanish (Spain, Traditional Sort)"},
        {0x040B, "Finnish (Finland)"},
        {0x040C, "French (France)"},
        {0x040D, "Hebrew (Israel)"},
        {0x040E, "Hungarian (Hungary)"},
        {0x040F, "Icelandic (Iceland)"},
        {0x0410, "Italian (Italy)"},
        {0x0411, "Japanese (Japan)"},
        {0x0412, "Korean (Korea)"},
        {0x0413, "Dutch (Netherlands)"},
        {0x0414, "Norwegian, Bokm\xC3\xA5l (Norway)"},
        {0x0415, "Polish (Poland)"},
        {0x0416, "Portuguese (Brazil)"},
        {0x0417, "Romansh (Switzerland)"},
        {0x0418, "Romanian (Romania)"},
        {0x0419, "Russian (Russia)"},
        {0x041A, "Croatian (Croatia)"},
        {0x041B, "Slovak (Slovakia)"},
        {0x041C, "Albanian (Albania)"},
        {0x041D, "Swedish (Sweden)"},
        {0x041E, "Thai (Thailand)"},
        {0x041F, "Turkish (Turkey)"},
        {0x0420, "Urdu (Islamic Republic of Pakistan)"},
        {0x0421, "Indonesian (Indonesia)"},
        {0x0422, "Ukrainian (Ukraine)"},
        {0x0423, "Belarusian (Belarus)"},
        {0x0424, "Slovenian (Slovenia)"},
        {0x0425, "Estonian (Estonia)"},
        {0x0426, "Latvian (Latvia)"},
        {0x0427, "Lithuanian (Lithuania)"},
        {0x0429, "Persian (Iran)"},
        {0x042A, "Vietnamese (Vietnam)"},
        {0x042D, "Basque (Basque)"},
        {0x042F, "Macedonian (North Macedonia)"},
        {0x0436, "Afrikaans (South Africa)"},
        {0x0439, "Hindi (India)"},
        {0x043E, "Malay (Malaysia)"},
        {0x0456, "Galician (Galician)"},
        {0x0804, "Chinese (Simplified, China)"},
        {0x0807, "German (Switzerland)"},
        {0x0809, "English (United Kingdom)"},
        {0x080A, "Spanish (Mexico)"},
        {0x080C, "French (Belgium)"},
        {0x0810, "Italian (Switzerland)"},
        {0x0813, "Dutch (Belgium)"},
        {0x0814, "Norwegian, Nynorsk (Norway)"},
        {0x0816, "Portuguese (Portugal)"},
        {0x081A, "Serbian (Latin, Serbia and Montenegro (Former))"},
        {0x0C07, "German (Austria)"},
        {0x0C09, "English (Australia)"},
        {0x0C0A, "Spanish (Spain, International Sort)"},
        {0x0C0C, "French (Canada)"},
        {0x0C1A, "Serbian (Cyrillic, Serbia and Montenegro (Former))"},
        {0x1007, "German (Luxembourg)"},
        {0x1009, "English (Canada)"},
        {0x100C, "French (Switzerland)"},
        {0x1407, "German (Liechtenstein)"},
        {0x1409, "English (New Zealand)"},
        {0x140C, "French (Luxembourg)"},
        {0x1809, "English (Ireland)"},
    };
    // The binary search needs kLanguages sorted by id; an entry added out of order can make
    // lookups miss.
    const auto it = std::lower_bound(std::begin(kLanguages), std::end(kLanguages), language,
                                     [](const Entry& e, std::uint16_t id) { return e.id < id; });
    if (it != std::end(kLanguages) && it->id == language) return it->name;
    char text[32];
    std::snprintf(text, sizeof text, "Unknown language 0x%04X", static_cast<unsigned>(language));
    // The local buffer is copied into the returned string.
    return text;
}

}  // namespace platform
