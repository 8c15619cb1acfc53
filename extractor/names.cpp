#include "names.h"

#include <iconv.h>

#include <cstdio>

namespace extractor {

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool IsSeparator(unsigned char c) { return c == '\\' || c == '/' || c == 0xFF; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// One converter for the whole run; iconv keeps no state between whole characters.
class Cp932ToUtf8 {
 public:
  Cp932ToUtf8() : cd_(iconv_open("UTF-8", "CP932")) {}
  ~Cp932ToUtf8() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Cp932ToUtf8(const Cp932ToUtf8&) = delete;
  Cp932ToUtf8& operator=(const Cp932ToUtf8&) = delete;

  // Appends the UTF-8 form of one whole character; false when it has none.
  bool Append(std::string_view character, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    char in[2] = {};
    character.copy(in, sizeof in);
    char buf[8];
    char* in_ptr = in;
    size_t in_left = character.size();
    char* out_ptr = buf;
    size_t out_left = sizeof buf;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1) ||
        in_left != 0)
      return false;
    out.append(buf, static_cast<size_t>(out_ptr - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

Cp932ToUtf8& Converter() {
  static Cp932ToUtf8 converter;
  return converter;
}

void AppendEscaped(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
    out += hex;
  }
}

// The length of the character that starts at raw[i]: 2 for a lead byte followed by a
// byte in the trail range (0x5C included), 1 otherwise.
size_t CharacterLength(std::string_view raw, size_t i) {
  return IsLeadByte(static_cast<unsigned char>(raw[i])) && i + 1 < raw.size() &&
                 IsTrailByte(static_cast<unsigned char>(raw[i + 1]))
             ? 2
             : 1;
}

bool HasLowerAscii(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); i += CharacterLength(raw, i)) {
    if (raw[i] >= 'a' && raw[i] <= 'z') return true;
  }
  return false;
}

// Converts a component; sets escaped when a character needed the %XX form.
std::string ConvertComponent(std::string_view raw, bool lower, bool escape_percent,
                             bool& escaped) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    const size_t n = CharacterLength(raw, i);
    const std::string_view character = raw.substr(i, n);
    const auto c = static_cast<unsigned char>(character[0]);
    if (n == 1 && c >= 0x20 && c < 0x7F) {
      if (c == '%' && escape_percent) {
        out += "%25";
      } else {
        out += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                             : static_cast<char>(c);
      }
    } else if ((n == 1 && IsControl(c)) || !Converter().Append(character, out)) {
      AppendEscaped(character, out);
      escaped = true;
    }
    i += n;
  }
  return out;
}

MemberName Decode(std::string_view raw, bool lower, bool escape_percent) {
  MemberName name;
  size_t start = 0;
  for (size_t i = 0; i <= raw.size();) {
    if (i == raw.size() || IsSeparator(static_cast<unsigned char>(raw[i]))) {
      const std::string_view part = raw.substr(start, i - start);
      if (!part.empty() && part != "." && part != "..") {
        name.components.push_back(ConvertComponent(part, lower, escape_percent, name.escaped));
      }
      start = ++i;
    } else {
      i += CharacterLength(raw, i);
    }
  }
  return name;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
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
  const bool lower = dos_made && !HasLowerAscii(raw);
  MemberName name = Decode(raw, lower, false);
  // The %XX form is reversible only when '%' is written so too.
  if (name.escaped) name = Decode(raw, lower, true);
  return name;
}

std::string HostText(std::string_view bytes) {
  if (ValidUtf8(bytes)) return Printable(bytes);
  bool escaped = false;
  return ConvertComponent(bytes, false, false, escaped);
}

std::string Printable(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // C1 controls (U+0080 to U+009F) too: some terminals act on them.
    const bool c1 = c == 0xC2 && i + 1 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (c1) {
      AppendEscaped(utf8.substr(i, 2), out);
      ++i;
    } else if (IsControl(c)) {
      AppendEscaped(utf8.substr(i, 1), out);
    } else {
      out += utf8[i];
    }
  }
  return out;
}

}  // namespace extractor
