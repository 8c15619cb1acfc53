#include "text/sjis.h"

#include "text/ascii.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace sjis {

bool EndsInBackslash(std::string_view s) {
  bool last_is_backslash = false;
  for (size_t i = 0; i < s.size(); i += CharacterLength(s, i)) last_is_backslash = s[i] == '\\';
  return last_is_backslash;
}

bool EndsInLoneLead(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsLead(static_cast<unsigned char>(s[i]))) continue;
    if (i + 1 == s.size()) return true;
    ++i;
  }
  return false;
}

size_t NameStart(std::string_view path) {
  size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;  // 3Ah is no trail byte
  for (size_t i = start; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (IsLead(c)) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  return start;
}

namespace {
// The n bytes from s: ASCII letters upper-cased, double-byte characters left whole.
void UpperAsciiBytes(char* s, size_t n) {
  const std::string_view bytes(s, n);
  for (size_t i = 0; i < n; i += CharacterLength(bytes, i)) s[i] = ascii::ToUpper(s[i]);
}
}  // namespace

void UpperAscii(char* s) { UpperAsciiBytes(s, std::strlen(s)); }

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  UpperAsciiBytes(out.data(), out.size());
  return out;
}

size_t FitPrefix(std::string_view s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t width = IsLead(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + width > max || i + width > s.size()) break;
    i += width;
  }
  return i;
}

namespace {

// One iconv descriptor per direction, opened on first use and kept for the run.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in; an unconvertible input byte is skipped and replacement appended, or,
  // with whole_characters (a code page 932 input), the whole character it starts.
  bool Run(std::string_view in, std::string& out, std::string_view replacement, bool whole_characters = false) {
    out.clear();
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      out.assign(in);
      return false;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    bool clean = true;
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[256];
    while (src_left > 0) {
      char* dst = buf;
      size_t dst_left = sizeof buf;
      const size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        clean = false;  // EILSEQ or EINVAL: drop what does not convert and go on
        out.append(replacement);
        const size_t width = whole_characters && IsLead(static_cast<unsigned char>(*src)) && src_left > 1 ? 2 : 1;
        src += width;
        src_left -= width;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return clean;
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool ToUtf8(std::string_view cp932, std::string& utf8) {
  static Converter conv("UTF-8", "CP932");
  return conv.Run(cp932, utf8, "\xEF\xBF\xBD");  // U+FFFD
}

std::string ToUtf8(std::string_view cp932) {
  std::string out;
  ToUtf8(cp932, out);
  return out;
}

std::string ToEucJp(std::string_view cp932) {
  static Converter conv("EUC-JP", "CP932");
  std::string out;
  conv.Run(cp932, out, "?", true);
  return out;
}

bool FromUtf8(std::string_view utf8, std::string& cp932) {
  static Converter conv("CP932", "UTF-8");
  return conv.Run(utf8, cp932, "");
}

}  // namespace sjis
