#include "console/console_language.h"

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console_locale.h"

#ifndef MIRALOFT_LOCALEDIR_FROM_BIN
#define MIRALOFT_LOCALEDIR_FROM_BIN "../share/locale"
#endif

namespace host {

namespace {

constexpr const char kDomain[] = "miraloft";

Language g_language = Language::kJapanese;

// The language part of a locale or LANGUAGE entry: "en" of "en_US.UTF-8@euro".
std::string_view LanguageOf(std::string_view name) { return name.substr(0, name.find_first_of("_.@")); }

// The locale under which glibc leaves LANGUAGE aside (C.UTF-8 is not that one).
bool IsCLocale(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

// The language an entry names, when the program has its texts: Japanese (the texts as
// written) or English (the catalog); false for any other.
bool KnownLanguage(std::string_view entry, Language& language) {
  const std::string_view code = LanguageOf(entry);
  if (code == "ja") {
    language = Language::kJapanese;
    return true;
  }
  if (code == "en") {
    language = Language::kEnglish;
    return true;
  }
  return false;
}

// The folder holding en/LC_MESSAGES/miraloft.mo: beside the program in a build tree
// (build/locale, from build/ or a folder below it), or where it is installed, found from
// the program's own folder. Empty when none holds it.
std::string CatalogFolder() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string folder(exe, static_cast<size_t>(n));
  folder.resize(folder.rfind('/') + 1);
  for (const char* relative : {"locale", "../locale", MIRALOFT_LOCALEDIR_FROM_BIN}) {
    const std::string candidate = folder + relative;
    if (::access((candidate + "/en/LC_MESSAGES/" + kDomain + ".mo").c_str(), R_OK) == 0) return candidate;
  }
  return {};
}

// glibc takes the language from LANGUAGE only under a messages locale other than C;
// C.UTF-8, which every glibc has, is that locale here, so that English is found
// whether an English locale is installed or not. Null when there is no catalog.
locale_t EnglishMessages() {
  static const locale_t messages = [] {
    const std::string folder = CatalogFolder();
    if (folder.empty()) return static_cast<locale_t>(0);
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "CP932");
    return newlocale(LC_MESSAGES_MASK, "C.UTF-8", static_cast<locale_t>(0));
  }();
  return messages;
}

// LANGUAGE=en for one lookup, with the messages locale above; the environment the
// programs run get is the user's as it was.
class EnglishLookup {
 public:
  explicit EnglishLookup(locale_t messages) : previous_locale_(uselocale(messages)) {
    if (const char* value = std::getenv("LANGUAGE")) previous_language_ = value, had_language_ = true;
    ::setenv("LANGUAGE", "en", 1);
  }
  ~EnglishLookup() {
    if (had_language_) {
      ::setenv("LANGUAGE", previous_language_.c_str(), 1);
    } else {
      ::unsetenv("LANGUAGE");
    }
    uselocale(previous_locale_);
  }
  EnglishLookup(const EnglishLookup&) = delete;
  EnglishLookup& operator=(const EnglishLookup&) = delete;

 private:
  locale_t previous_locale_;
  std::string previous_language_;
  bool had_language_ = false;
};

}  // namespace

Language ChooseLanguage(const char* language, const char* messages_locale, bool shows_japanese) {
  if (!shows_japanese) return Language::kEnglish;
  const std::string_view locale = messages_locale ? messages_locale : "";
  Language chosen = Language::kJapanese;
  if (!IsCLocale(locale) && language) {
    std::string_view list = language;
    while (!list.empty()) {
      const size_t colon = list.find(':');
      if (KnownLanguage(list.substr(0, colon), chosen)) return chosen;
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
  }
  KnownLanguage(locale, chosen);
  return chosen;
}

Language LanguageFromEnvironment() {
  const char* locale = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  return ChooseLanguage(std::getenv("LANGUAGE"), locale, LocaleShowsJapanese());
}

void UseLanguage(Language language) { g_language = language; }

Language TextLanguage() { return g_language; }

const char* Translate(const char* msgid) {
  if (g_language == Language::kJapanese || !msgid || !*msgid) return msgid;
  const locale_t messages = EnglishMessages();
  if (messages == static_cast<locale_t>(0)) return msgid;
  const EnglishLookup lookup(messages);
  return dgettext(kDomain, msgid);
}

}  // namespace host
