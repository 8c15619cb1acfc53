/*
 * Judges by its byte sequences whether input is UTF-8. The whole-text rule runs on Utf8TextJudge,
 * which carries a cut character from one Feed to the next and stays failed once it has failed. The
 * output rule keeps no state and leaves the cut tail to its caller.
 */
#include "text/text_encoding.h"

#include "text/utf8.h"

namespace text {

bool LooksLikeUtf8Text(std::string_view text) {
  Utf8TextJudge judge;
  return judge.Feed(text) && judge.Finish();
}

bool Utf8TextJudge::Feed(std::string_view piece) {
  if (failed_) return false;
  // The character held over is completed from the start of piece first.
  while (held_size_ > 0 && !piece.empty()) {
    // A character cut short has at most three bytes, so held_ has room for this one.
    held_[held_size_++] = piece.front();
    piece.remove_prefix(1);
    const std::string_view held(held_, held_size_);
    if (const size_t n = utf8::CharacterLength(held); n != 0) {
      long_character_ = long_character_ || n >= 3;
      held_size_ = 0;
    } else if (!utf8::IsCutShort(held)) {
      return !(failed_ = true);
    }
  }
  size_t i = 0;
  for (size_t n; i < piece.size() && (n = utf8::CharacterLength(piece.substr(i))) != 0; i += n)
    long_character_ = long_character_ || n >= 3;
  const std::string_view rest = piece.substr(i);
  // Also reached when piece ran out before the held character was complete; held_ then stays for
  // the next Feed.
  if (rest.empty()) return true;
  if (!utf8::IsCutShort(rest)) return !(failed_ = true);
  rest.copy(held_, rest.size());
  held_size_ = rest.size();
  return true;
}

bool LooksLikeUtf8Output(std::string_view output, size_t& whole) {
  const size_t valid = utf8::ValidPrefix(output);
  if (valid < output.size() && !utf8::IsCutShort(output.substr(valid))) return false;
  whole = valid;
  return true;
}

}  // namespace text
