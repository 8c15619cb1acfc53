// Member names of DOS archives as host names (in process). Narrow literals here are
// code page 932 bytes, as the archives store them; u8 literals are the UTF-8 expected.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names.h"
#include "support/utf8.h"

namespace {

using extractor::DecodeMemberName;
using testsupport::U8;

TEST(MemberNameTest, DecodesCodePage932Paths) {
  struct Case {
    std::string raw;
    bool dos_made;
    std::vector<std::u8string> components;
    bool escaped;
  };
  const Case cases[] = {
      // The second bytes of ソ and 表 are 0x5C: part of the character, no separator.
      {"ソフト\\表計算.TXT", true, {u8"ソフト", u8"表計算.txt"}, false},
      {"日本語.TXT", true, {u8"日本語.txt"}, false},
      {"能力\\予定表.DOC", true, {u8"能力", u8"予定表.doc"}, false},
      // 0xFF (level-2 folder headers) and '/' separate too.
      {"SUB\xFFSUB2\xFF" "A.TXT", true, {u8"sub", u8"sub2", u8"a.txt"}, false},
      {"SUB/A.TXT", true, {u8"sub", u8"a.txt"}, false},
      // Half-width katakana and full-width letters stay as they are.
      {"\xB6\xC5.TXT", true, {u8"ｶﾅ.txt"}, false},
      {"ＡＢＣ.TXT", true, {u8"ＡＢＣ.txt"}, false},
      // Only names stored in upper case by DOS are lowered; others keep their case.
      {"ReadMe.TXT", true, {u8"ReadMe.TXT"}, false},
      {"README.TXT", false, {u8"README.TXT"}, false},
      // A name never climbs out nor starts at the root.
      {"..\\..\\UP.TXT", true, {u8"up.txt"}, false},
      {"\\ROOT\\.\\A.TXT", true, {u8"root", u8"a.txt"}, false},
      {"/etc/passwd", false, {u8"etc", u8"passwd"}, false},
      // Bytes that are no code page 932 character, and control characters, are %XX;
      // so is '%' in such a name, which makes the form reversible.
      {"BAD\x81 X.TXT", true, {u8"bad%81 x.txt"}, true},
      {"\x85\x5C" "A.TXT", true, {u8"%85%5Ca.txt"}, true},
      {"\x80\xA0\xFD.TXT", true, {u8"%80%A0%FD.txt"}, true},
      {"\x1B]0;PWNED\x07.TXT", true, {u8"%1B]0;pwned%07.txt"}, true},
      {"100%\x1B.TXT", true, {u8"100%25%1B.txt"}, true},
      {"100%.TXT", true, {u8"100%.txt"}, false},
      // A lead byte at the end has no second byte.
      {"A\x83", true, {u8"a%83"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raw));
    const extractor::MemberName name = DecodeMemberName(c.raw, c.dos_made);
    std::vector<std::string> expected;
    for (const std::u8string& component : c.components) expected.push_back(U8(component));
    EXPECT_EQ(name.components, expected);
    EXPECT_EQ(name.escaped, c.escaped);
  }
}

TEST(MemberNameTest, NothingLeftIsNoName) {
  for (const std::string raw : {"", "..", "\\..\\.\\", "\xFF"}) {
    EXPECT_TRUE(DecodeMemberName(raw, true).components.empty()) << testing::PrintToString(raw);
  }
}

TEST(MemberNameTest, MessagesHoldNoControlCharacters) {
  EXPECT_EQ(extractor::Printable("a\x1B[2Jb\r\n"), "a%1B[2Jb%0D%0A");
  // C1 controls in UTF-8 (U+009B, a CSI to some terminals) too.
  EXPECT_EQ(extractor::Printable("x\xC2\x9B" "1m"), "x%C2%9B1m");
  EXPECT_EQ(extractor::HostText(U8(u8"表計算")), U8(u8"表計算"));
  EXPECT_EQ(extractor::HostText("表計算"), U8(u8"表計算"));  // code page 932 bytes
}

}  // namespace
