/*
 * Checks how the program picks between Japanese and English and how it translates its texts. The
 * choice is a pure function of LANGUAGE, the locale and whether Japanese can be shown. Translation
 * depends on the language last set with UseLanguage, and is compared with the entries read
 * straight from the catalog source.
 */
#include "console/console_language.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "text/sjis.h"

namespace {

using host::Language;

// Puts the language back as a process that never chose has it.
class LanguageTest : public testing::Test {
 protected:
  // The language is state of the whole process, so without this a test that chose English would
  // change the ones after it.
  void TearDown() override { host::UseLanguage(Language::kJapanese); }
};

// The rows show an order of precedence. A screen without Japanese gives English whatever else is
// set; then an unset, C or POSIX locale gives Japanese; then the first usable entry of LANGUAGE
// decides, and last the locale. So "fr:de:en" passes over two languages and ends at English.
TEST(ChooseLanguage, FromLanguageAndTheMessagesLocaleAsGnuProgramsReadThem) {
  struct Case {
    const char* language;
    const char* locale;
    bool shows_japanese;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, "C.UTF-8", true, Language::kJapanese},
      {nullptr, "ja_JP.UTF-8", true, Language::kJapanese},
      {nullptr, "ja_JP.eucJP", true, Language::kJapanese},
      {nullptr, "en_US.UTF-8", true, Language::kEnglish},
      {nullptr, "en_GB.UTF-8@euro", true, Language::kEnglish},
      {nullptr, "de_DE.UTF-8", true, Language::kJapanese},  // no catalog: the texts as written
      {"en", "ja_JP.UTF-8", true, Language::kEnglish},
      {"en_US:ja", "C.UTF-8", true, Language::kEnglish},
      {"fr:de:en", "C.UTF-8", true, Language::kEnglish},  // the first language with texts
      {"ja:en", "en_US.UTF-8", true, Language::kJapanese},
      {"fr", "en_US.UTF-8", true, Language::kEnglish},  // none in the list: the locale's
      {"", "en_US.UTF-8", true, Language::kEnglish},
      {"en", "C", true, Language::kJapanese},  // LANGUAGE counts only outside C
      {"en", nullptr, true, Language::kJapanese},
      {"en", "POSIX", true, Language::kJapanese},
      {nullptr, "C", false, Language::kEnglish},  // no Japanese shown: English
      {"ja", "ja_JP.UTF-8", false, Language::kEnglish},
      {nullptr, "de_DE.ISO-8859-1", false, Language::kEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.language ? c.language : "(unset)") << " / "
                                    << (c.locale ? c.locale : "(unset)") << " / " << c.shows_japanese);
    EXPECT_EQ(host::ChooseLanguage(c.language, c.locale, c.shows_japanese), c.expected);
  }
}

// The msgid/msgstr pairs of po/en.po, in code page 932 as the program's literals are.
std::vector<std::pair<std::string, std::string>> CatalogEntries() {
  std::ifstream po(MIRALOFT_SOURCE_DIR "/po/en.po");
  std::vector<std::pair<std::string, std::string>> entries;
  // Returns the text between the quotes, with its escapes resolved.
  const auto unquote = [](const std::string& line, size_t start) {
    std::string out;
    for (size_t i = line.find('"', start) + 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] != '\\') {
        out += line[i];
        continue;
      }
      const char c = line[++i];
      if (c == 'n')
        out += '\n';
      else if (c == '0')
        out += static_cast<char>(std::stoi(line.substr(i, 3), nullptr, 8)), i += 2;
      else
        out += c;
    }
    return out;
  };
  std::string line, msgid;
  while (std::getline(po, line)) {
    if (line.rfind("msgid ", 0) == 0) msgid = unquote(line, 6);
    // An entry with an empty msgid, as the catalog's header has, is no text and is skipped.
    if (line.rfind("msgstr ", 0) == 0 && !msgid.empty()) {
      std::string cp932;
      EXPECT_TRUE(sjis::FromUtf8(msgid, cp932)) << msgid;
      entries.emplace_back(cp932, unquote(line, 7));
    }
  }
  return entries;
}

TEST_F(LanguageTest, EveryTextOfTheCatalogIsFoundInEnglishAndLeftAloneInJapanese) {
  const auto entries = CatalogEntries();
  // Guards against a catalog that was not found or not parsed, with which the loop would pass
  // without checking anything.
  ASSERT_GT(entries.size(), 100u);
  for (const auto& [msgid, english] : entries) {
    host::UseLanguage(Language::kJapanese);
    // Compares pointers, while the English below is compared by content.
    EXPECT_EQ(host::Translate(msgid.c_str()), msgid.c_str()) << "the very text, not a copy";
    host::UseLanguage(Language::kEnglish);
    EXPECT_EQ(std::string(host::Translate(msgid.c_str())), english) << english;
  }
}

TEST_F(LanguageTest, AnythingElseComesBackAsItIs) {
  host::UseLanguage(Language::kEnglish);
  EXPECT_STREQ(host::Translate("リストアメニュー"), "Restore menu");
  // Only a whole text matches: the menu title with a space added is unknown. These too must come
  // back as the same pointer.
  for (const char* other : {"B0000012.LZH", "ソフト", "リストアメニュー ", ""}) {
    EXPECT_EQ(host::Translate(other), other);
  }
  EXPECT_EQ(host::Translate(nullptr), nullptr);
}

TEST_F(LanguageTest, TheLookupLeavesTheEnvironmentOfTheProgramsRunAsItWas) {
  host::UseLanguage(Language::kEnglish);
  unsetenv("LANGUAGE");
  host::Translate("終了");
  EXPECT_EQ(getenv("LANGUAGE"), nullptr);
  // The list has no English, yet "Quit" is found: the language set by UseLanguage decides, and the
  // variable keeps its value for programs started later.
  setenv("LANGUAGE", "fr:ja", 1);
  EXPECT_STREQ(host::Translate("終了"), "Quit");
  EXPECT_STREQ(getenv("LANGUAGE"), "fr:ja");
  unsetenv("LANGUAGE");
}

}  // namespace
