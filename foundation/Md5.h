#pragma once

#include <string>
#include <string_view>

namespace kiv {

// The MD5 digest (RFC 1321) of the bytes as 32 lower-case hex digits, high nibble first. Pass
// the GBK bytes of a text: that is the form whose digest travels in place of a password.
std::string md5Hex(std::string_view bytes);

}  // namespace kiv
