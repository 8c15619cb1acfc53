// Control characters: what a terminal acts on rather than shows, kept out of what the
// program puts on the screen. One rule for every encoding the program meets.
#pragma once

#include <string>
#include <string_view>

namespace text {

// C0 (U+0000 to U+001F), DEL (U+007F) and C1 (U+0080 to U+009F).
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A control character as a byte: C0 or DEL, a byte of its own in ASCII, Shift-JIS and
// UTF-8 alike (no trail byte is below 40h or 7Fh, no continuation byte below 80h), so
// that text is filtered before its encoding is known. C1 controls are characters of
// UTF-8 alone: in Shift-JIS 80h to 9Fh are lead bytes.
constexpr bool IsControlByte(unsigned char c) { return c < 0x80 && IsControl(c); }

// utf8 without its control characters, but for those in kept; a byte that is no
// well-formed UTF-8 stays as it is.
std::string WithoutControls(std::string_view utf8, std::string_view kept = {});

}  // namespace text
