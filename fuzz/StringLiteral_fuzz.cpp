// Decoding arbitrary bytes must never crash and must report a malformed
// literal with an empty result; writing any bytes and reading them back must
// give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/q4UtilLo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    bool ok = false;
    const std::string decoded = config::ParseStringLiteral(bytes, ok);
    if (!ok && !decoded.empty()) std::abort();
    // A literal never yields more characters than it has.
    if (decoded.size() > bytes.size()) std::abort();

    const std::string written = config::QuoteStringLiteral(bytes);
    bool backOk = false;
    if (config::ParseStringLiteral(written, backOk) != bytes || !backOk) std::abort();
    return 0;
}
