// DOS file names: the 8.3 form, its validity, and how host names appear under DOS.
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/internal/dos_names.h"
#include "dos/internal/dos_state.h"
#include "text/ascii.h"
#include "text/controls.h"
#include "text/sjis.h"

namespace host {

namespace {

// Converts and checks names between the host's UTF-8 and the upper-case code page 932 form DOS
// uses, and compares host paths as text. Host names are converted, upper-cased and then checked,
// since the check refuses lower case; an empty string reports a name or path without a usable
// form.
constexpr std::string_view kInvalidChars = "\"*+,/:;<=>?[\\]| ";

// Splits at the first dot that is not a trail byte.
size_t FindDot(std::string_view name) {
  for (size_t i = 0; i < name.size(); i += sjis::CharacterLength(name, i))
    if (name[i] == '.') return i;
  return std::string_view::npos;
}

bool ValidPart(std::string_view part, size_t max) {
  if (part.empty() || part.size() > max) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    const auto c = static_cast<unsigned char>(part[i]);
    if (sjis::IsLead(c)) {
      if (i + 1 >= part.size()) return false;
      // The trail byte is consumed with its lead, so 83 5C passes although 5C alone is a refused
      // backslash.
      const auto t = static_cast<unsigned char>(part[++i]);
      if (!sjis::IsTrail(t)) return false;
    } else if (text::IsControlByte(c) || c == 0x80 || c == 0xA0 || c >= 0xFD ||
               kInvalidChars.find(static_cast<char>(c)) != std::string_view::npos ||
               ascii::IsLower(static_cast<char>(c)) || c == '.') {
      return false;
    }
  }
  return true;
}

}  // namespace

// Shortens rather than rejects: "longfilename.text.bak" gives "LONGFILE.TEX", and "NAME." loses
// its dot. Forbidden characters stay, so callers still need IsValidName.
std::string DosNameForm(std::string_view name) {
  const std::string upper = sjis::UpperAscii(name);
  std::string_view all(upper);
  const size_t dot = FindDot(all);
  std::string_view base = all.substr(0, dot);
  std::string out(base.substr(0, sjis::FitPrefix(base, 8)));
  if (dot != std::string_view::npos) {
    std::string_view ext = all.substr(dot + 1);
    if (const size_t second = FindDot(ext); second != std::string_view::npos) ext = ext.substr(0, second);
    ext = ext.substr(0, sjis::FitPrefix(ext, 3));
    if (!ext.empty()) out += "." + std::string(ext);
  }
  return out;
}

std::string DosFormOfHostName(const std::string& host_name) {
  if (host_name.empty() || host_name[0] == '.') return {};
  std::string cp932;
  if (!sjis::FromUtf8(host_name, cp932)) return {};
  std::string upper = sjis::UpperAscii(cp932);
  // An empty result makes findfirst's listing skip the entry.
  return dos::IsValidName(upper) ? upper : std::string();
}

// Empty when realpath fails, as for a path that does not exist.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Purely textual, so both paths must already be canonical, folder without a trailing slash.
bool IsInside(const std::string& p, const std::string& folder) {
  if (folder == "/") return !p.empty() && p[0] == '/';
  // The slash test keeps "/a/bc" out of "/a/b"; the root, ending in its own slash, is handled
  // above.
  return p == folder ||
         (p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 && p[folder.size()] == '/');
}

}  // namespace host

namespace dos {

bool IsValidName(std::string_view name) {
  const size_t dot = host::FindDot(name);
  // A second dot falls into the extension and fails there: "A.B.C" is refused, as is "NAME." for
  // its empty extension.
  const bool parts = dot == std::string_view::npos
                         ? host::ValidPart(name, 8)
                         : host::ValidPart(name.substr(0, dot), 8) && host::ValidPart(name.substr(dot + 1), 3);
  // A double-byte character code page 932 lacks (82 43, EB EB) would be made as U+FFFD
  // on the host, a name DOS never finds again.
  std::string host_name;
  return parts && sjis::ToUtf8(name, host_name);
}

}  // namespace dos
