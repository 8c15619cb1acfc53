// UTF-8, the host's text encoding: one code point at a time, for the places that take
// text apart or build it up by characters (the terminal's cells and keys). Whole texts
// are converted to and from code page 932 by sjis::ToUtf8 and sjis::FromUtf8.
#pragma once

#include <string>
#include <string_view>

namespace utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// The first character of s and its length in bytes (*length, when given). An empty s,
// a malformed or cut-short sequence, an overlong form or a surrogate gives
// kReplacement and a length of 1 (0 for an empty s).
char32_t DecodeFirst(std::string_view s, size_t* length = nullptr);

// Appends the UTF-8 form of c to out; a value that is no Unicode scalar value appends
// kReplacement.
void Append(std::string& out, char32_t c);
std::string Encode(char32_t c);

}  // namespace utf8
