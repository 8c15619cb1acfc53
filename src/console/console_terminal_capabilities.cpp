// The terminal's capability strings as the bytes it is sent. On its own: term.h defines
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

std::string TerminalBytes(const char* capability) {
  std::string bytes;
  if (!capability) return bytes;
  g_bytes = &bytes;
  tputs(capability, 1, AppendByte);
  g_bytes = nullptr;
  return bytes;
}

}  // namespace host
