#include "programs/program_output.h"

#include "text/controls.h"
#include "text/sjis.h"
#include "text/text_encoding.h"

namespace host {

namespace {

constexpr unsigned char kEsc = 0x1B;  // starts every escape sequence
constexpr unsigned char kBel = 0x07;  // ends an OSC, as ESC backslash does

}  // namespace

std::string ProgramOutputFilter::Convert(std::string_view bytes) {
  pending_.append(bytes);
  size_t whole = 0;
  std::string out;
  if (text::LooksLikeUtf8Output(pending_, whole)) {
    sjis::FromUtf8(text::WithoutControls(std::string_view(pending_).substr(0, whole), "\n\t"), out);
    pending_.erase(0, whole);
  } else {
    // Code page 932: a lead byte at the end waits for its second byte.
    const size_t keep = sjis::EndsInLoneLead(pending_) ? pending_.size() - 1 : pending_.size();
    out = pending_.substr(0, keep);
    pending_.erase(0, keep);
  }
  return out;
}

void ProgramOutputFilter::Track(std::string_view text) {
  for (const char c : text) {
    if (c != '\n') {
      line_ += c;
      continue;
    }
    if (line_.find_first_not_of(" \t") != std::string::npos) last_line_ = line_;
    line_.clear();
  }
}

std::string ProgramOutputFilter::Feed(std::string_view chunk) {
  std::string out;
  std::string run;  // the current run of text bytes
  auto flush_text = [&] {
    if (run.empty()) return;
    std::string converted = Convert(run);
    Track(converted);
    out += converted;
    run.clear();
  };
  for (const char ch : chunk) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kText:
        if (c == kEsc) {
          flush_text();
          state_ = State::kEscape;
        } else if (c == '\n' || c == '\t' || !text::IsControlByte(c)) {
          // C0 and DEL now; in UTF-8 the C1 controls too, once it is known to be UTF-8.
          run += ch;
        }
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          state_ = State::kString;  // OSC, DCS, SOS, PM, APC: up to BEL or ESC backslash
        } else if (c >= 0x20 && c <= 0x2F) {
          // an intermediate byte: the sequence goes on to its final byte
        } else {
          state_ = State::kText;
        }
        break;
      case State::kCsi:
        if (c >= 0x40 && c <= 0x7E) state_ = State::kText;
        break;
      case State::kString:
        if (c == kBel)
          state_ = State::kText;
        else if (c == kEsc)
          state_ = State::kStringEscape;
        break;
      case State::kStringEscape: state_ = c == '\\' ? State::kText : State::kString; break;
    }
  }
  flush_text();
  return out;
}

std::string ProgramOutputFilter::Finish() {
  std::string out;
  if (!pending_.empty()) {
    // Whatever is left is no whole character: shown as what it is, a stray byte.
    std::string rest;
    rest.swap(pending_);
    for (const char c : rest) out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    Track(out);
  }
  Track("\n");
  return out;
}

}  // namespace host
