// What outside programs print, on its way to the screen: escape and control sequences
// taken out, UTF-8 or Shift-JIS text shown as text, and the last line kept so a failure
// can be explained.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Turns a program's output bytes, chunk by chunk, into code page 932 text that is safe
// to show: no escape sequence (CSI, OSC, DCS and the rest), no control character but
// newline and tab, no C1 control. A line that is valid UTF-8 is taken as UTF-8, any other
// as code page 932 (what DOS programs print). Sequences and characters cut between
// chunks are held over to the next.
class ProgramOutputFilter {
 public:
  // The safe text of chunk, in code page 932; may be empty while a sequence is open.
  std::string Feed(std::string_view chunk);
  // What is held over, at the end of the output.
  std::string Finish();
  // The last line that held anything but blanks, without its newline.
  const std::string& LastLine() const { return last_line_; }

 private:
  enum class State { kText, kEscape, kCsi, kString, kStringEscape };
  std::string Convert(std::string_view bytes);
  void Track(std::string_view text);

  State state_ = State::kText;
  std::string pending_;  // text bytes of a character or line not yet converted
  std::string line_;     // the line being shown so far
  std::string last_line_;
};

}  // namespace host
