/*
 * Works out once which character set the user's environment asks for, then converts code page 932
 * text to it. The first call to Locale() runs Detect() and keeps the result, so later changes to
 * the environment go unseen. ToLocale() and LocaleNotice() both go by that one result.
 */
#include "host/console_locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "host/sjis.h"

namespace host {

namespace {

// The variable that decides LC_CTYPE, as setlocale takes it.
std::string LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set but empty counts as unset: with LC_ALL empty and LANG=C.UTF-8 the result is
    // C.UTF-8.
    if (value && *value) return value;
  }
  return "C";
}

Charset CharsetOf(const std::string& codeset) {
  if (codeset == "UTF-8") return Charset::kUtf8;
  if (codeset == "EUC-JP" || codeset == "EUC-JP-MS") return Charset::kEucJp;
  if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J")
    return Charset::kShiftJis;
  // Names are matched exactly, case included, so "utf-8" ends up here.
  return Charset::kOther;
}

UserLocale Detect() {
  UserLocale user{LocaleName(), "ANSI_X3.4-1968", Charset::kOther};
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return user;
  // Copied into the string before freelocale, which may end the life of the returned text.
  user.codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  user.charset = CharsetOf(user.codeset);
  return user;
}

// Code page 932 to EUC-JP; a character EUC-JP does not have becomes '?'.
std::string ToEucJp(std::string_view cp932) {
  static const iconv_t cd = iconv_open("EUC-JP", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(cp932);
  std::string out;
  // The descriptor is kept between calls, so each conversion starts by resetting its state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(cp932.data());
  size_t left = cp932.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means the buffer filled up: src and left have already advanced, and the next pass
    // goes on with an empty buffer.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // One character (or a lone byte) that does not convert.
      const size_t width = sjis::IsLead(static_cast<unsigned char>(*src)) && left > 1 ? 2 : 1;
      out += '?';
      src += width;
      // A lead byte at the very end has width 1; taking 2 from a left of 1 would wrap the unsigned
      // count and keep the loop running past the input.
      left -= width;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

const UserLocale& Locale() {
  static const UserLocale user = Detect();
  return user;
}

bool LocaleIsUtf8() { return Locale().charset == Charset::kUtf8; }

bool LocaleShowsJapanese() { return Locale().charset != Charset::kOther; }

std::string ToLocale(std::string_view cp932) {
  switch (Locale().charset) {
    case Charset::kUtf8: return sjis::ToUtf8(cp932);
    case Charset::kEucJp: return ToEucJp(cp932);
    default: return std::string(cp932);
  }
}

std::string LocaleNotice() {
  if (LocaleShowsJapanese()) return {};
  const UserLocale& user = Locale();
  return "the locale " + user.name + " (character set " + user.codeset +
         ") cannot show Japanese: its text shows as '?'. Set a UTF-8 locale (or ja_JP.eucJP, ja_JP.SJIS), "
         "for example LANG=C.UTF-8 or LANG=ja_JP.UTF-8";
}

}  // namespace host
