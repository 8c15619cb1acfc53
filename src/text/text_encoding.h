// Telling UTF-8 from Shift-JIS (code page 932) in input that may be either. Two rules, for
// two kinds of input: a whole text read at once, and output judged piece by piece as it
// comes.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// Whether a whole text (a file) is UTF-8: it is well-formed UTF-8 and holds a character
// of three bytes or more, as Japanese in UTF-8 does. Shift-JIS text is almost never
// well-formed UTF-8 (its lead bytes 81h to 9Fh are stray continuation bytes there), but
// pairs of half-width kana (C2h-DFh, A1h-BFh) can be, as two-byte characters: a text
// with nothing longer is taken as Shift-JIS.
bool LooksLikeUtf8Text(std::string_view text);

// LooksLikeUtf8Text for a text read piece by piece: Feed each piece in turn (a character
// cut between two pieces is held over), then Finish. Feed is false once the text can no
// longer be UTF-8, so that the reading may stop.
class Utf8TextJudge {
 public:
  bool Feed(std::string_view piece);
  bool Finish() const { return !failed_ && held_size_ == 0 && long_character_; }

 private:
  char held_[4] = {};
  size_t held_size_ = 0;
  bool long_character_ = false;
  bool failed_ = false;
};

// Whether output judged as it comes (what a program prints, piece by piece) is UTF-8:
// it is well-formed UTF-8 but for a character cut short at its end, which the next
// piece may complete; *whole is then the length up to that character. Any well-formed
// piece is taken, with characters of two bytes only too: a piece has nothing but itself
// to go by, and the host's programs print UTF-8, whose two-byte Greek, Cyrillic and signs
// such as ± code page 932 has; Shift-JIS reads so only in runs of half-width kana pairs.
bool LooksLikeUtf8Output(std::string_view output, size_t& whole);

}  // namespace text
