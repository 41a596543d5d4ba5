#pragma once

#include <string>
#include <string_view>

namespace kiv {

// The boundary between the UTF-8 texts in memory and the GBK (code page 936) bytes on the
// wire and in files. Neither direction ever fails: bytes that do not convert become U+FFFD
// (towards UTF-8) or '?' (towards GBK).
std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);

}  // namespace kiv
