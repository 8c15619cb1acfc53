// The user's locale as the console sees it: the character set the screens and the
// text of standard output are shown in. Taken from the environment (LC_ALL, LC_CTYPE,
// LANG) once, without touching the program's own locale; the terminal and standard
// output both go by it.
#pragma once

#include <string>
#include <string_view>

namespace host {

enum class Charset {
  kUtf8,
  kEucJp,
  kShiftJis,
  kOther,  // cannot show Japanese: only ASCII shows, '?' in place of the rest
};

struct UserLocale {
  std::string name;     // as the environment names it ("C" when it names none)
  std::string codeset;  // its character set as the C library names it
  Charset charset;
};

const UserLocale& Locale();
bool LocaleIsUtf8();
// Whether the locale's character set shows Japanese (UTF-8, EUC-JP, Shift_JIS).
bool LocaleShowsJapanese();

// Code page 932 text in the locale's character set: UTF-8 or EUC-JP converted, the
// bytes as they are for Shift_JIS and for a locale that cannot show Japanese.
std::string ToLocale(std::string_view cp932);

// For a locale that cannot show Japanese: what standard error says about it (ASCII),
// naming it and how to set one that can. Empty for the others.
std::string LocaleNotice();

}  // namespace host
