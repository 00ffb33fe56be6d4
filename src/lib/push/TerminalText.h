#pragma once
// Text a terminal sent, as bytes: UTF-8 when the bytes are valid UTF-8, else GB18030 (terminals
// with Chinese-language firmware write names and messages in GB2312, which GB18030 contains).
#include <string>
#include <string_view>

namespace push {

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 text; bytes neither encoding can read become U+FFFD.
std::string terminal_text(std::string_view bytes);

}  // namespace push
