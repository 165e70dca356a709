#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace morvanel::testing {

// The key string of the PC keyboard's extended code `code`.
std::string ext(int code);

// Every key the decoder has ready, oldest first.
std::vector<std::string> drain(KeyDecoder& decoder);

// The bytes fed to a key decoder in one read, the escape wait then let pass: every key.
std::vector<std::string> decodeWhole(std::string_view bytes);
// The same bytes one read per byte, all within the escape wait, the wait then let pass.
std::vector<std::string> decodeBytewise(std::string_view bytes);

}  // namespace morvanel::testing
