// The language of the program's texts. The texts are written in Japanese, code page
// 932 as the PC-98 shows them; an English catalog (gettext, po/en.po) translates them.
// The program chooses the language once at start-up, from the environment as GNU
// programs read it; until then, and in a process that never chooses, the texts are the
// Japanese ones, byte for byte.
#pragma once

#include <cstdint>

namespace host {

enum class Language : uint8_t { kJapanese, kEnglish };

// The language asked for by language (the LANGUAGE variable: a list of languages
// separated by ':', the first one with texts winning; looked at only when the messages
// locale is not C or POSIX) and messages_locale (the first of LC_ALL, LC_MESSAGES and
// LANG that is set, null when none is). A locale that cannot show Japanese gets English
// whatever it asks for, so that its screens are readable in ASCII.
Language ChooseLanguage(const char* language, const char* messages_locale, bool shows_japanese);
// ChooseLanguage for this process's environment and locale.
Language LanguageFromEnvironment();

// Shows the program's texts in language from now on.
void UseLanguage(Language language);
Language TextLanguage();

// A text of the program (code page 932) in the language in use: msgid itself in
// Japanese, its translation in English (msgid when the catalog lacks it or cannot be
// found). Any other text, a name for example, comes back as it is. The pointer lives as
// long as the program does, or as long as msgid when it is msgid.
const char* Translate(const char* msgid) __attribute__((format_arg(1)));

}  // namespace host
