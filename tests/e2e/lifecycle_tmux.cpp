/*
 * Drives a program inside a private tmux server and reads back what its pane shows, so tests can
 * check a real terminal. A TmuxPane owns the server's socket name and a temporary folder; Start
 * must succeed before SendKeys or Capture have a pane to act on. StartProgram builds the shell
 * script that leaves the terminal modes and exit status as files in that folder, which WaitForFile
 * can pick up. ParseRow and ColumnOf turn captured UTF-8 rows into screen cells and columns, both
 * relying on CharWidth.
 */
#include "e2e/lifecycle_tmux.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e_ui {

namespace {

// The display width of the UTF-8 character starting at s[i], and its length in bytes.
int CharWidth(const std::string& s, size_t i, size_t& length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + length > s.size()) length = s.size() - i;
  if (c < 0x80) return 1;
  // The mask keeps the lead byte's payload bits, and each following byte adds six more: E3 82 A2
  // gives 3, then 0xC2, then 0x30A2, which is two columns wide.
  unsigned cp = c & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;  // half-width katakana
  return cp >= 0x1100 ? 2 : 1;
}

// (<chrono> cannot be used here: its literals do not survive the code page 932 build.)
void Sleep(int ms) {
  const timespec t{ms / 1000, (ms % 1000) * 1000000L};
  ::nanosleep(&t, nullptr);
}

// The monotonic clock keeps the deadlines right when the system time is changed during a wait.
long NowMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

}  // namespace

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
      // quote added and the string reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

TmuxPane::TmuxPane() {
  static int serial = 0;
  // The process id separates test programs running at once, the serial number the panes within one
  // of them.
  socket_ = "miraloft-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  std::ofstream(temp_.path().string() + "/tmux.conf") << "set -g status off\n";
}

TmuxPane::~TmuxPane() { Tmux("kill-server"); }

// A failed command shows only as missing output, since its status and error text are dropped. The
// arguments reach sh unquoted, so callers quote them.
std::string TmuxPane::Tmux(const std::string& arguments) {
  // UTF-8 whatever the caller's locale, so wide characters come back as they are.
  const std::string command = "LC_ALL=C.UTF-8 tmux -u -L " + socket_ + " -f " + ShellQuote(temp_.path().string() + "/tmux.conf") + " " +
                              arguments + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool TmuxPane::Start(const std::string& shell_command) {
  // Quoted twice because two shells unwrap it: the one popen starts, then the one tmux runs the
  // pane's command in.
  Tmux("new-session -d -x 80 -y 25 -s main " + ShellQuote("sh -c " + ShellQuote(shell_command)));
  return Tmux("list-panes -t main -F '#{pane_width}x#{pane_height}'") == "80x25\n";
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) {
  std::string args = "send-keys -t main";
  for (const std::string& k : keys) args += " " + ShellQuote(k);
  Tmux(args);
}

std::vector<std::string> TmuxPane::Capture(bool escapes) {
  std::istringstream in(Tmux(std::string("capture-pane -p -t main") + (escapes ? " -N -e" : "")));
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  // Callers may index 25 rows even when tmux gave fewer or none.
  rows.resize(25);
  return rows;
}

bool TmuxPane::WaitFor(const std::function<bool(const std::vector<std::string>&)>& check, int timeout_ms,
                       bool escapes) {
  const long deadline = NowMs() + timeout_ms;
  for (;;) {
    // Checked before the deadline is looked at, so even a zero timeout gets one try.
    if (check(Capture(escapes))) return true;
    if (NowMs() > deadline) return false;
    Sleep(50);
  }
}

bool StartProgram(TmuxPane& pane, const std::string& arguments) {
  const std::string& d = pane.folder();
  for (const char* sub : {"/hd", "/fd", "/config"}) std::filesystem::create_directories(d + sub);
  const std::string drives = "A=fixed:" + d + "/hd;B=floppy:" + d + "/fd";
  // LC_ALL and LC_CTYPE would override LANG. The status file is renamed into place last, so once
  // it exists the modes in after are written too. The final sleep holds the pane open for 60
  // seconds.
  const std::string script = "cd " + ShellQuote(d) + " && stty -g > before; env -u MIRALOFT -u LC_ALL -u LC_CTYPE" +
                             " LANG=C.UTF-8 MIRALOFT_DRIVES=" + ShellQuote(drives) +
                             " XDG_CONFIG_HOME=" + ShellQuote(d + "/config") + " " + ShellQuote(MIRALOFT_BINARY) + " " +
                             arguments + "; echo $? > status.new; stty -g > after; mv status.new status; exec sleep 60";
  return pane.Start(script);
}

std::vector<ShownCell> ParseRow(const std::string& row) {
  std::vector<ShownCell> cells;
  bool reverse = false;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      size_t end = i + 2;
      while (end < row.size() && !(row[end] >= '@' && row[end] <= '~')) ++end;
      if (end < row.size() && row[end] == 'm') {
        std::istringstream params(row.substr(i + 2, end - i - 2));
        std::string p;
        bool any = false;
        while (std::getline(params, p, ';')) {
          any = true;
          if (p.empty() || p == "0") reverse = false;
          if (p == "7") reverse = true;
          if (p == "27") reverse = false;
        }
        // A bare ESC[m has no parameters for the loop to see, yet it resets the attributes just as
        // 0 does.
        if (!any) reverse = false;
      }
      i = end + 1;
      continue;
    }
    size_t length;
    const int width = CharWidth(row, i, length);
    cells.push_back({row.substr(i, length), reverse});
    if (width == 2) cells.push_back({"", reverse});
    i += length;
  }
  return cells;
}

int ColumnOf(const std::string& row, const std::string& text) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return 0;
  int column = 1;
  // Turns the byte offset into a column: for B in "ア B" the offset is 4, and the widths 2 and 1
  // before it give column 4.
  for (size_t i = 0; i < at;) {
    size_t length;
    column += CharWidth(row, i, length);
    i += length;
  }
  return column;
}

bool WaitForFile(const std::string& path, std::string& contents, int timeout_ms) {
  const long deadline = NowMs() + timeout_ms;
  for (;;) {
    if (::access(path.c_str(), F_OK) == 0) {
      std::ifstream in(path);
      std::ostringstream s;
      s << in.rdbuf();
      contents = s.str();
      return true;
    }
    if (NowMs() > deadline) return false;
    Sleep(50);
  }
}

}  // namespace e2e_ui
