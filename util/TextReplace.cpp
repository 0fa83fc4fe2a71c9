// Placeholder until the replacement routines land.
#include "util/TextReplace.h"

namespace util {

std::string PadRight(std::string_view Text, std::int32_t Width) {
    std::string result(Text);
    if (Width > static_cast<std::int64_t>(result.size())) result.append(static_cast<std::size_t>(Width) - result.size(), ' ');
    return result;
}

}  // namespace util
