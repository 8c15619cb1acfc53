// The terminal's capability strings as the bytes it is sent, and whether the console can
// be drawn on a terminal type at all. On its own: term.h defines
// a macro for every capability's name (lines, columns, bell...), which would clash with
// ordinary names elsewhere.
#include "console/internal/console_terminal_state.h"

#include <term.h>

namespace host {

namespace {

// tputs hands the bytes to a function of one character: the string they go to.
thread_local std::string* g_bytes = nullptr;

int AppendByte(int c) {
  g_bytes->push_back(static_cast<char>(c));
  return c;
}

}  // namespace

const char* StringCapability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

bool UsableTerminalType(const char* term, int fd, const char** reason) {
  *reason = "";
  int found = 0;
  if (setupterm(term, fd, &found) != OK) return false;
  // The cells are drawn at their places on a cleared screen.
  if (!StringCapability("cup")) {
    *reason = "it cannot move the cursor";
  } else if (!StringCapability("clear")) {
    *reason = "it cannot clear the screen";
  }
  del_curterm(cur_term);
  return !**reason;
}

std::string TerminalBytes(const char* capability) {
  std::string bytes;
  if (!capability) return bytes;
  g_bytes = &bytes;
  tputs(capability, 1, AppendByte);
  g_bytes = nullptr;
  return bytes;
}

}  // namespace host
