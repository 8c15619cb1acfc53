/*
 * Finds the character set of the user's locale on the first call of Locale and keeps it for the
 * life of the process; the conversion, the Japanese test and the notice all answer from that one
 * result, so later changes to the environment have no effect on them.
 */
#include "console/console_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "console/console_language.h"
#include "text/sjis.h"

namespace host {

namespace {

// The variable that decides LC_CTYPE, as setlocale takes it.
std::string LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset: LC_ALL="" with LANG=ja_JP.UTF-8 gives ja_JP.UTF-8.
    if (value && *value) return value;
  }
  return "C";
}

// The match is exact, case included; any other spelling falls to kOther.
Charset CharsetOf(const std::string& codeset) {
  if (codeset == "UTF-8") return Charset::kUtf8;
  if (codeset == "EUC-JP" || codeset == "EUC-JP-MS") return Charset::kEucJp;
  if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J")
    return Charset::kShiftJis;
  return Charset::kOther;
}

UserLocale Detect() {
  UserLocale user{LocaleName(), "ANSI_X3.4-1968", Charset::kOther};
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // For a locale that is not installed, the name asked for stays with the ASCII codeset, so the
  // notice can still name it.
  if (loc == static_cast<locale_t>(0)) return user;
  user.codeset = nl_langinfo_l(CODESET, loc);
  // The codeset is copied into user first, since its pointer may not outlive loc.
  freelocale(loc);
  user.charset = CharsetOf(user.codeset);
  return user;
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
    case Charset::kEucJp: return sjis::ToEucJp(cp932);
    default: return std::string(cp932);
  }
}

std::string LocaleNotice() {
  if (LocaleShowsJapanese()) return {};
  const UserLocale& user = Locale();
  // UseLanguage has to come before this, or the Japanese wording is taken.
  const char* const shown = TextLanguage() == Language::kEnglish
                                ? "the screens are in English, Japanese names show as '?'"
                                : "its text shows as '?'";
  return "the locale " + user.name + " (character set " + user.codeset + ") cannot show Japanese: " + shown +
         ". Set a UTF-8 locale (or ja_JP.eucJP, ja_JP.SJIS), "
         "for example LANG=C.UTF-8 or LANG=ja_JP.UTF-8";
}

}  // namespace host
