/*
 * Feeds scripted chunks of program output through a fresh filter per case and compares the text
 * that comes out, and the last meaningful line, with literals. Chunk boundaries are part of the
 * input, so sequences and characters split between two feeds are covered too.
 */
#include "programs/program_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/utf8.h"

namespace {

using testsupport::U8;

// What the filter makes of chunks, fed one after another, with its end.
std::string Filtered(const std::vector<std::string>& chunks, std::string* last = nullptr) {
  host::ProgramOutputFilter filter;
  std::string out;
  for (const std::string& c : chunks) out += filter.Feed(c);
  // Finish comes after the last chunk and its text counts as output; LastLine is read after it, so
  // an unterminated line is included.
  out += filter.Finish();
  if (last) *last = filter.LastLine();
  return out;
}

TEST(ProgramOutputFilter, SequencesAndControlsGoTextStays) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string shown;  // code page 932
  };
  // Adjacent literals such as "\x07" "b" stop the hex escape from swallowing the next letter. In
  // the last case 95 ends one chunk and 5C, a backslash by itself, opens the next; together they
  // must give 表.
  const Case cases[] = {
      {"plain lines and a tab", {"one\n\ttwo\n"}, "one\n\ttwo\n"},
      {"colour and cursor moves", {"\x1b[31mred\x1b[0m \x1b[2J\x1b[1;1Hhome\n"}, "red home\n"},
      {"a window title (OSC ended by BEL)", {"a\x1b]0;owned\x07" "b\n"}, "ab\n"},
      {"OSC ended by ESC backslash, DCS", {"a\x1b]2;x\x1b\\b\x1bPq#0\x1b\\c\n"}, "abc\n"},
      {"a sequence cut between chunks", {"a\x1b[3", "1;4", "mb\x1b]0;t", "itle\x07" "c\n"}, "abc\n"},
      {"controls, CR, BS and DEL", {"a\rb\x08" "c\x7f" "d\x01\n"}, "abcd\n"},
      {"charset switch (ESC and an intermediate)", {"a\x1b(0b\n"}, "ab\n"},
      {"UTF-8 text and the C1 CSI", {U8(u8"表計算\u009b31m.TXT\n")}, "表計算31m.TXT\n"},
      {"UTF-8 cut inside a character", {"\xe8\xa1", "\xa8\n"}, "表\n"},
      {"Shift-JIS from a DOS program", {"\x83\x5c\x83\x74\x83\x67\n"}, "ソフト\n"},
      {"Shift-JIS cut after a lead byte", {"\x95", "\x5c\n"}, "表\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Filtered(c.chunks), c.shown);
  }
}

TEST(ProgramOutputFilter, KeepsTheLastLineThatSaysSomething) {
  std::string last;
  // The blank third line must not replace the CRC error.
  Filtered({"Extracting...\n", "LHARC: B0000012.LZH: CRC error\n", "  \n"}, &last);
  EXPECT_EQ(last, "LHARC: B0000012.LZH: CRC error");
  Filtered({"no newline at the end"}, &last);
  EXPECT_EQ(last, "no newline at the end");
  // Only colour sequences, so no text remains to report.
  Filtered({"\x1b[31m\x1b[0m\n"}, &last);
  EXPECT_EQ(last, "");
}

}  // namespace
