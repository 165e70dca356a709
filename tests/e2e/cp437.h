#pragma once

#include <string>
#include <string_view>

namespace morvanel::e2e {

// The UTF-8 text a terminal shows for bytes of code page 437, every byte a glyph (the control
// codes 1 to 31 and 127 included; 0 shows as a blank).
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace morvanel::e2e
