#include "names.h"

#include <cstdio>

#include "text/ascii.h"
#include "text/controls.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace extractor {

namespace {

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/' || c == 0xFF; }

// Appends the UTF-8 form of one whole code page 932 character; false when it has none.
bool AppendCharacter(std::string_view character, std::string& out) {
  std::string utf8;
  if (!sjis::ToUtf8(character, utf8)) return false;
  out += utf8;
  return true;
}

void AppendEscaped(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    out += hex;
  }
}

bool HasLowerAscii(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); i += sjis::WholeCharacterLength(raw, i)) {
    if (ascii::IsLower(raw[i])) return true;
  }
  return false;
}

// Converts a component; sets escaped when a character needed the %XX form.
std::string ConvertComponent(std::string_view raw, bool lower, bool escape_percent, bool& escaped) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const size_t n = sjis::WholeCharacterLength(raw, i);
    const std::string_view character = raw.substr(i, n);
    const auto c = static_cast<unsigned char>(character[0]);
    if (n == 1 && c >= 0x20 && c < 0x7F) {
      if (c == '%' && escape_percent) {
        out += "%25";
      } else {
        out += lower ? ascii::ToLower(static_cast<char>(c)) : static_cast<char>(c);
      }
    } else if ((n == 1 && text::IsControlByte(c)) || !AppendCharacter(character, out)) {
      AppendEscaped(character, out);
      escaped = true;
    }
    i += n;
  }
  return out;
}

// Keeps a UTF-8 component; sets escaped when a byte or character needed the %XX form.
std::string KeepUtf8Component(std::string_view raw, bool escape_percent, bool& escaped) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const size_t length = utf8::CharacterLength(raw.substr(i));
    const size_t n = length == 0 ? 1 : length;  // a byte of no character goes alone
    const std::string_view character = raw.substr(i, n);
    if (length == 0 || text::IsControl(utf8::DecodeFirst(character))) {
      AppendEscaped(character, out);
      escaped = true;
    } else if (character == "%" && escape_percent) {
      out += "%25";
    } else {
      out += character;
    }
    i += n;
  }
  return out;
}

// How a name's bytes are read: code page 932 (lower: ASCII letters lowered) or UTF-8.
struct Coding {
  bool utf8 = false;
  bool lower = false;
};

MemberName Decode(std::string_view raw, Coding coding, bool escape_percent) {
  MemberName name;
  size_t start = 0;
  for (size_t i = 0; i <= raw.size();) {
    const bool separator = i < raw.size() && (coding.utf8 ? raw[i] == '\\' || raw[i] == '/'
                                                          : IsSeparator(static_cast<unsigned char>(raw[i])));
    if (i == raw.size() || separator) {
      const std::string_view part = raw.substr(start, i - start);
      if (!part.empty() && part != "." && part != "..") {
        name.components.push_back(coding.utf8 ? KeepUtf8Component(part, escape_percent, name.escaped)
                                              : ConvertComponent(part, coding.lower, escape_percent, name.escaped));
      }
      start = ++i;
    } else {
      // Neither '\' nor '/' is ever part of a UTF-8 character.
      i += coding.utf8 ? 1 : sjis::WholeCharacterLength(raw, i);
    }
  }
  return name;
}

// The %XX form is reversible only when '%' is written so too.
MemberName DecodeReversibly(std::string_view raw, Coding coding) {
  MemberName name = Decode(raw, coding, false);
  if (name.escaped) name = Decode(raw, coding, true);
  name.utf8 = coding.utf8;
  return name;
}

}  // namespace

std::string MemberName::Joined() const {
  std::string joined;
  for (const std::string& c : components) {
    if (!joined.empty()) joined += '/';
    joined += c;
  }
  return joined;
}

MemberName DecodeMemberName(std::string_view raw, bool dos_made) {
  return DecodeReversibly(raw, {.utf8 = false, .lower = dos_made && !HasLowerAscii(raw)});
}

MemberName DecodeUtf8MemberName(std::string_view raw) { return DecodeReversibly(raw, {.utf8 = true}); }

std::string HostText(std::string_view bytes) {
  if (utf8::IsValid(bytes)) return Printable(bytes);
  bool escaped = false;
  return ConvertComponent(bytes, false, false, escaped);
}

std::string Printable(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 0;
    const char32_t c = utf8::DecodeFirst(utf8.substr(i), &n);
    if (text::IsControl(c)) {
      AppendEscaped(utf8.substr(i, n), out);
    } else {
      out.append(utf8, i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace extractor
