// The host's UTF-8 codec: every length, and what is no UTF-8; UTF-8 told from Shift-JIS.
#include "text/utf8.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Utf8, EveryLengthRoundTrips) {
  const char32_t characters[] = {U'A', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, U'漢', 0xFF61, 0xFFFF, 0x10000, 0x10FFFF};
  for (const char32_t c : characters) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const std::string bytes = utf8::Encode(c);
    EXPECT_EQ(bytes.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
    size_t length = 0;
    EXPECT_EQ(utf8::DecodeFirst(bytes + "z", &length), c);
    EXPECT_EQ(length, bytes.size());
  }
  EXPECT_EQ(utf8::Encode(U'漢'), "\xE6\xBC\xA2");
}

TEST(Utf8, WhatIsNoUtf8DecodesAsOneReplacementByte) {
  const char* const malformed[] = {
      "",                  // nothing
      "\x80",              // a continuation byte alone
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xE6\xBC",          // cut short
      "\xE6\x41\xA2",      // a continuation missing
      "\xFF",
  };
  for (const char* s : malformed) {
    SCOPED_TRACE(s);
    size_t length = 9;
    EXPECT_EQ(utf8::DecodeFirst(s, &length), utf8::kReplacement);
    EXPECT_EQ(length, *s ? 1u : 0u);
  }
  EXPECT_EQ(utf8::Encode(0xD800), utf8::Encode(utf8::kReplacement));
  EXPECT_EQ(utf8::Encode(0x110000), utf8::Encode(utf8::kReplacement));
}

// Which bytes are well-formed UTF-8, and the two rules that tell UTF-8 from Shift-JIS on
// it: a whole text needs a character of three bytes or more, output taken as it comes
// only well-formed bytes, with a character cut at the end waiting for the rest.
TEST(Utf8, TellsWellFormedUtf8AndUtf8TextFromTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t valid_prefix;
    bool cut_short;  // what follows the valid prefix is a character cut short
    bool text;       // LooksLikeUtf8Text
    bool output;     // LooksLikeUtf8Output, up to the valid prefix
  };
  const Case cases[] = {
      {"nothing", "", 0, false, false, true},
      {"ASCII", "A:\\DOC", 6, false, false, true},
      {"a half-width kana pair of Shift-JIS (ﾍｻ) is U+037B", "\xCD\xBB", 2, false, false, true},
      {"a character of three bytes", "\xE8\xA1\xA8", 3, false, true, true},
      {"a character of four bytes", "\xF0\x9F\x98\x80", 4, false, true, true},
      {"a sequence cut short", "A\xE8\xA1", 1, true, false, true},
      {"four bytes cut short", "\xF0\x9F\x98", 0, true, false, true},
      {"a continuation missing", "\xE6\x41\xA2", 0, false, false, false},
      {"a stray continuation byte", "\xE8\xA1\xA8\x80", 3, false, false, false},
      {"overlong, two bytes", "\xC0\xAF", 0, false, false, false},
      {"overlong, three bytes", "A\xE0\x80\xAF", 1, false, false, false},
      {"overlong, cut short", "\xE0\x80", 0, false, false, false},
      {"overlong, four bytes", "\xF0\x8F\xBF\xBF", 0, false, false, false},
      {"a surrogate", "\xE8\xA1\xA8\xED\xA0\x80", 3, false, false, false},
      {"a surrogate, cut short", "\xED\xA0", 0, false, false, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, false, false, false},
      {"a lead byte UTF-8 never has", "\xF5\x80\x80\x80", 0, false, false, false},
      {"Shift-JIS ソフト", "\x83\x5C\x83\x74\x83\x67", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::ValidPrefix(c.bytes), c.valid_prefix);
    EXPECT_EQ(utf8::IsValid(c.bytes), c.valid_prefix == c.bytes.size());
    EXPECT_EQ(utf8::IsCutShort(std::string_view(c.bytes).substr(c.valid_prefix)), c.cut_short);
    EXPECT_EQ(text::LooksLikeUtf8Text(c.bytes), c.text);
    // Read in two pieces, cut anywhere, a text is judged as it is whole.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      text::Utf8TextJudge judge;
      const bool fed = judge.Feed(std::string_view(c.bytes).substr(0, cut));
      EXPECT_EQ(fed && judge.Feed(std::string_view(c.bytes).substr(cut)) && judge.Finish(), c.text) << cut;
    }
    size_t whole = 99;
    EXPECT_EQ(text::LooksLikeUtf8Output(c.bytes, whole), c.output);
    if (c.output) {
      EXPECT_EQ(whole, c.valid_prefix);
    }
  }
}

}  // namespace
