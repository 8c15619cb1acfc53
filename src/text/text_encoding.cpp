#include "text/text_encoding.h"

#include "text/utf8.h"

namespace text {

bool LooksLikeUtf8Text(std::string_view text) {
  bool long_character = false;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8::CharacterLength(text.substr(i));
    if (n == 0) return false;
    long_character = long_character || n >= 3;
    i += n;
  }
  return long_character;
}

bool LooksLikeUtf8Output(std::string_view output, size_t& whole) {
  const size_t valid = utf8::ValidPrefix(output);
  if (valid < output.size() && !utf8::IsCutShort(output.substr(valid))) return false;
  whole = valid;
  return true;
}

}  // namespace text
