// Control characters: UTF-8 text without them.
#include "text/controls.h"

#include <gtest/gtest.h>

#include <string>

#include "support/utf8.h"

namespace {

using testsupport::U8;

// Runs a table of strings through text::WithoutControls, each with its own kept set, and compares
// the result byte for byte.
TEST(Controls, C0DelAndC1GoTextStays) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string kept;
    std::string shown;
  };
  // In UTF-8 a C1 control takes two bytes (U+009B is C2 9B), so a C2 before z or at the end makes
  // no control.
  const Case cases[] = {
      {"Japanese and ASCII", U8(u8"表計算 ｶﾅ.TXT"), "", U8(u8"表計算 ｶﾅ.TXT")},
      {"C0 and DEL", "a\x01z\x1b[2J\x7fq\x1f", "", "az[2Jq"},
      {"newline and tab kept", "a\tb\r\n\x07", "\n\t", "a\tb\n"},
      {"C1 (the one-byte CSI U+009B, U+0080, U+009F)", U8(u8"\u009b31m\u0080x\u009f"), "", "31mx"},
      {"U+00A0 is no C1 control", U8(u8"a\u00a0b"), "", U8(u8"a\u00a0b")},
      {"no UTF-8: a lone C2h and a cut C1 stay", "\xC2z\xC2", "", "\xC2z\xC2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::WithoutControls(c.utf8, c.kept), c.shown);
  }
}

}  // namespace
