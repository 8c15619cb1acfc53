// Member names of DOS archives as host names: code page 932 bytes to UTF-8 components.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace extractor {

struct MemberName {
  // The path's components, UTF-8, never empty, ".", ".." or holding '/': a name that
  // climbs or starts at the root stays inside the target.
  std::vector<std::string> components;
  // Whether some byte was not valid code page 932 (or was a control character) and is
  // written in the reversible %XX form.
  bool escaped = false;
  bool utf8 = false;  // stored as UTF-8 (a ZIP name flagged so), not in code page 932

  std::string Joined() const;  // the components with '/' between them
};

// Splits raw (code page 932 bytes) at the DOS separators '\', '/' and 0xFF, never at
// the second byte of a double-byte character (0x5C there is part of the character),
// and converts each component to UTF-8. A byte that does not start a valid character,
// a double-byte character that code page 932 does not assign, and a control character
// become %XX (upper-case hex); in such a name '%' itself becomes %25, so the bytes can
// always be had back. When dos_made, ASCII letters are written in lower case unless
// the name holds a lower-case ASCII letter already (DOS stored names in upper case).
MemberName DecodeMemberName(std::string_view raw, bool dos_made);

// Splits raw (UTF-8, as a ZIP member flagged so stores it) at '\' and '/' and keeps
// each component as it is: no code page, no change of case. Bytes that are no
// well-formed UTF-8, and control characters, become %XX as in DecodeMemberName.
MemberName DecodeUtf8MemberName(std::string_view raw);

// A text for messages and patterns: UTF-8 as it is when valid, otherwise decoded as
// code page 932 (the program's own texts are).
std::string HostText(std::string_view bytes);

// A text for a one-line message: control characters become %XX.
std::string Printable(std::string_view utf8);

}  // namespace extractor
