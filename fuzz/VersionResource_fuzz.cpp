// Arbitrary bytes handed to the version-resource reader: as a PE file, as an
// ELF file, and as a bare VS_VERSIONINFO structure (also wrapped in
// well-formed PE and ELF files, so that the structure parser is reached at
// once). Whatever the bytes, the reader must not crash, read out of bounds,
// hang or allocate without bound, and whatever it finds must be queryable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/version_resource.h"
#include "tools/versionres/versionres.h"

namespace {

using platform::Bytes;
using platform::ByteView;

constexpr const char* kKeys[] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFileName", "ProductName", "ProductVersion", "Comments"};

// Every query the version report makes, plus some odd paths.
void QueryAll(ByteView resource) {
    if (const auto root = platform::QueryVersionValue(resource, "\\")) {
        // The answer lies inside the resource.
        if (root->bytes.data() < resource.data() ||
            root->bytes.data() + root->bytes.size() > resource.data() + resource.size())
            std::abort();
    }
    if (const auto translations = platform::QueryVersionTranslations(resource)) {
        std::size_t n = 0;
        for (const auto& t : *translations) {
            if (++n > 4) break;
            char key[16];
            std::snprintf(key, sizeof key, "%04X%04X", unsigned{t.language}, unsigned{t.codePage});
            (void)platform::LanguageName(t.language);
            for (const char* name : kKeys)
                (void)platform::QueryVersionText(
                    resource, std::string("StringFileInfo\\") + key + "\\" + name);
        }
    }
    for (const char* path :
         {"", "\\\\\\", "StringFileInfo", "StringFileInfo\\\\x\\\\", "VarFileInfo\\Translation\\x"})
        (void)platform::QueryVersionText(resource, path);
}

void Check(const std::optional<Bytes>& found) {
    if (!found) return;
    // What the reader hands out is a well-formed structure.
    if (!platform::ParseVersionResource(*found) || found->size() > 0xFFFF) std::abort();
    QueryAll(*found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView input(data, size);

    Check(platform::FindVersionResource(input));
    Check(platform::FindVersionResourceInPe(input));
    Check(platform::FindVersionResourceInElf(input));

    // With the magic in place, so that the walks start at once.
    Bytes patched(input.begin(), input.end());
    if (patched.size() >= 2) {
        patched[0] = 'M';
        patched[1] = 'Z';
        Check(platform::FindVersionResourceInPe(patched));
    }
    if (patched.size() >= 4) {
        patched[0] = 0x7F;
        patched[1] = 'E';
        patched[2] = 'L';
        patched[3] = 'F';
        Check(platform::FindVersionResourceInElf(patched));
    }

    // The bytes as the structure itself: bare, and in well-formed files.
    QueryAll(input);
    Check(platform::ParseVersionResource(input));
    const Bytes blob(input.begin(), input.end());
    const auto inElf = platform::FindVersionResource(versionres::MinimalElf(blob, true));
    const auto inPe = platform::FindVersionResource(versionres::MinimalPe(blob, false));
    if (inElf != platform::ParseVersionResource(input) || inPe != inElf) std::abort();
    Check(inElf);
    return 0;
}
