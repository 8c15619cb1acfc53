// The host's UTF-8 codec: every length, and what is no UTF-8.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
