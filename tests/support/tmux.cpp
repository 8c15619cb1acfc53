/*
 * Runs programs inside a private tmux server and reads the screen back as text. ProgramLine builds
 * a quoted command line, StartShell wraps it in a script that leaves the terminal modes and the
 * exit status in files, and Start runs that as session "main", which the key, resize and capture
 * calls then address. Waiting is done by polling fresh captures until a condition holds or time is
 * up. The functions at the end turn captured rows into columns and cells.
 */
#include "support/tmux.h"

#include <time.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <filesystem>

#include "support/file_tree.h"
#include "support/run_program.h"

namespace testsupport {

namespace {

// Milliseconds of a clock that only runs forwards. (<chrono> cannot be used here: its
// literals do not fit the code page 932 strings.)
long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Calls done every 20 ms until it holds (true) or timeout_ms have passed (false).
bool PollUntil(const std::function<bool()>& done, int timeout_ms) {
  const long long deadline = NowMs() + timeout_ms;
  for (;;) {
    // The condition is tried before the clock is read, so it runs at least once even with a
    // timeout of 0, and once more after the last pause.
    if (done()) return true;
    if (NowMs() >= deadline) return false;
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// The UTF-8 character that starts at s[i]: its length in bytes (at least 1) and the
// cells it takes (0 for a combining character).
int NextCharacter(std::string_view s, size_t i, size_t& length) {
  // mbrtowc and wcwidth go by the thread's locale, so UTF-8 is switched in just for them and the
  // old locale put back before returning. The locale object is made once and kept.
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  const locale_t old = uselocale(utf8_locale);
  std::mbstate_t state{};
  wchar_t wc = 0;
  const size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &state);
  // mbrtowc returns 0 for a null character and huge values for a bad or cut-off sequence, which
  // exceed the bytes left. These cases count as one byte and one cell, so loops over the text keep
  // moving.
  const int width = n == 0 || n > s.size() - i ? 1 : wcwidth(wc);
  uselocale(old);
  length = n == 0 || n > s.size() - i ? 1 : n;
  // wcwidth gives -1 for a character that cannot be printed; it is counted as one cell.
  return width < 0 ? 1 : width;
}

// Splits text into its lines; a last line without its newline counts too.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  // Text that ends in a newline adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::string ShellQuote(std::string_view s) {
  std::string quoted = "'";
  for (const char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
      // quote added and a new part opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ProgramLine(const ProgramSetup& setup, const std::vector<std::string>& args) {
  // With a pid file, sh writes its own process number and then execs the rest, so the number
  // becomes the program's. The file name is $0, the first word after the script, and the command
  // is "$@". LC_ALL and LC_CTYPE are removed because they would override LANG.
  std::string line =
      "cd " + ShellQuote(setup.cwd) + " && " +
      (setup.pid_file.empty() ? "" : "sh -c 'echo $$ >\"$0\"; exec \"$@\"' " + ShellQuote(setup.pid_file) + " ") +
      "env -u MIRALOFT -u MIRALOFT_PATH -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 " +
      ShellQuote("XDG_CONFIG_HOME=" + setup.config_home) + " " + ShellQuote("MIRALOFT_DRIVES=" + setup.drives);
  // These follow the fixed assignments, so an entry here replaces one of the same name.
  for (const std::string& e : setup.env) line += " " + ShellQuote(e);
  line += " " + ShellQuote(MIRALOFT_BINARY);
  for (const std::string& a : args) line += " " + ShellQuote(a);
  return line;
}

Tmux::Tmux() {
  // Without the status line the pane has the full window height; remain-on-exit keeps the last
  // screen readable after the command ends.
  WriteHostFile(dir_ + "/tmux.conf",
                "set -g status off\n"
                "set -g remain-on-exit on\n"
                "set -g default-terminal tmux-256color\n");
}

Tmux::~Tmux() {
  if (started_) Run({"kill-server"});
}

void Tmux::KillServer() {
  if (started_) Run({"kill-server"});
  // Keeps the destructor from sending a second kill-server.
  started_ = false;
}

bool Tmux::Available() { return RunProgram({"tmux", "-V"}, ".", {}, 20).status == 0; }

std::string Tmux::Run(const std::vector<std::string>& args, int* status) {
  // The server has its own socket and configuration file, which keeps it apart from the user's
  // tmux and settings.
  std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", dir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  // UTF-8 whatever the test's locale, so wide characters come back as they are.
  const ProgramResult result = RunProgram(argv, dir_, {"LC_ALL=C.UTF-8"}, 20);
  if (status) *status = result.status;
  return result.output;
}

bool Tmux::Start(const std::vector<std::string>& command, int width, int height) {
  std::vector<std::string> args = {"new-session", "-d", "-s", "main", "-c", dir_,
                                   "-x", std::to_string(width), "-y", std::to_string(height),
                                   "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8"};
  args.insert(args.end(), command.begin(), command.end());
  int status = -1;
  Run(args, &status);
  started_ = status == 0;
  return started_;
}

// The status file appears only by a rename, so WaitForExit can read it as soon as it exists. The
// closing sleep keeps the pane's process alive for up to 600 seconds.
bool Tmux::StartShell(const std::string& shell_line, int width, int height) {
  // The status is moved into place whole, after the modes are recorded.
  const std::string script = "stty -g > " + ShellQuote(dir_ + "/before") + "\n" +
                             shell_line + "\n"
                             "s=$?\n"
                             "stty -g > " + ShellQuote(dir_ + "/after") + "\n" +
                             "echo $s > " + ShellQuote(dir_ + "/status.new") + "\n" +
                             "mv " + ShellQuote(dir_ + "/status.new") + " " + ShellQuote(dir_ + "/status") + "\n"
                             "echo exit=$s\n"
                             "exec sleep 600\n";
  return Start({"sh", "-c", script}, width, height);
}

bool Tmux::StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The folders must exist before the line runs, as it starts with a cd into A.
  for (const char* folder : {"/A", "/B", "/C", "/config/miraloft"}) std::filesystem::create_directories(dir_ + folder);
  ProgramSetup setup{dir_ + "/A", "A=fixed:" + dir_ + "/A;B=floppy:" + dir_ + "/B;C=floppy:" + dir_ + "/C",
                     dir_ + "/config", {"HOME=" + dir_}};
  setup.env.insert(setup.env.end(), env.begin(), env.end());
  return StartShell(ProgramLine(setup, args));
}

int Tmux::WaitForExit(int timeout_ms) {
  // One deadline covers both waits: if 5000 ms are allowed and the status file appears after 1200,
  // about 3800 are left for the text. Only a missing status file gives -1; when the text does not
  // show in time, the status is returned all the same.
  const long long deadline = NowMs() + timeout_ms;
  const std::string status_file = dir_ + "/status";
  if (!PollUntil([&] { return HostExists(status_file); }, timeout_ms)) return -1;
  const std::string text = ReadHostFile(status_file);
  const int status = std::stoi(text);
  // The shell shows the status after everything the line wrote: once it is on the
  // screen, the pane has taken in all of that.
  WaitForText("exit=" + std::to_string(status), static_cast<int>(std::max(0LL, deadline - NowMs())));
  return status;
}

std::string Tmux::ModesBefore() const { return ReadHostFile(dir_ + "/before"); }

std::string Tmux::ModesAfter() const { return ReadHostFile(dir_ + "/after"); }

void Tmux::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

// With -l tmux takes the text literally: "Enter" is typed as five letters, where SendKeys would
// press the key.
void Tmux::SendText(std::string_view utf8) { Run({"send-keys", "-t", "main", "-l", std::string(utf8)}); }

void Tmux::Resize(int width, int height) {
  Run({"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string Tmux::Capture(bool attributes) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "main"};
  // -e keeps the escape sequences and -N the trailing blanks, so a reverse bar is captured to its
  // full width.
  if (attributes) args.insert(args.end(), {"-e", "-N"});
  return Run(args);
}

std::vector<std::string> Tmux::Lines(bool attributes) { return SplitLines(Capture(attributes)); }

bool Tmux::WaitFor(const std::function<bool(const std::string&)>& done, int timeout_ms) {
  return PollUntil([&] { return done(Capture()); }, timeout_ms);
}

bool Tmux::WaitForLines(const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms,
                        bool attributes) {
  return PollUntil([&] { return done(Lines(attributes)); }, timeout_ms);
}

bool Tmux::WaitForText(std::string_view text, int timeout_ms) {
  return WaitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout_ms);
}

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  for (size_t i = 0, length = 0; i < utf8.size(); i += length) width += NextCharacter(utf8, i, length);
  return width;
}

int ColumnOf(std::string_view row, std::string_view text) {
  const size_t at = row.find(text);
  // Columns count from 1, which leaves 0 for "not found". Text after two double-width characters
  // is at column 5.
  return at == std::string_view::npos ? 0 : DisplayWidth(row.substr(0, at)) + 1;
}

std::vector<Cell> Cells(std::string_view attributed_row) {
  const std::string_view row = attributed_row;
  std::vector<Cell> cells;
  // Holds from cell to cell until a sequence changes it; each call starts with it off.
  bool reverse = false;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      // A sequence ends at the first byte from '@' to '~'. Those ending in 'm' set attributes and
      // the others are skipped; one cut off by the end of the row ends the loop.
      size_t end = i + 2;
      while (end < row.size() && !(row[end] >= '@' && row[end] <= '~')) ++end;
      if (end < row.size() && row[end] == 'm') {
        // The parameters, of which 0 (or none) ends reverse video, 7 starts it and 27
        // ends it; 38, 48 and 58 take a colour of 5;n or 2;r;g;b with them.
        std::vector<std::string> params;
        for (size_t p = i + 2;; ++p) {
          // The search cannot fail, as an 'm' is known to stand at end. "0;7m" gives "0" and "7",
          // and a bare "m" one empty parameter.
          const size_t q = row.find_first_of(";:m", p);
          params.emplace_back(row.substr(p, q - p));
          if (row[q] == 'm') break;
          p = q;
        }
        for (size_t k = 0; k < params.size(); ++k) {
          const std::string& p = params[k];
          if (p.empty() || p == "0" || p == "27") reverse = false;
          if (p == "7") reverse = true;
          // Steps over a colour's own numbers, which could pass for attributes: in 38;5;7 the 7 is
          // a colour, not reverse video, and k moves on by 2.
          if ((p == "38" || p == "48" || p == "58") && k + 1 < params.size())
            k += params[k + 1] == "5" ? 2 : params[k + 1] == "2" ? 4 : 0;
        }
      }
      i = end + 1;
      continue;
    }
    size_t length = 0;
    const int width = NextCharacter(row, i, length);
    const std::string text(row.substr(i, length));
    if (width == 0 && !cells.empty()) {
      cells.back().text += text;  // a combining character joins the cell before it
    } else {
      cells.push_back({text, reverse});
      // The second half gets an empty cell, so an index into cells stays the screen column less 1.
      if (width == 2) cells.push_back({"", reverse});
    }
    i += length;
  }
  return cells;
}

bool ReverseAt(std::string_view attributed_row, std::string_view text) {
  const std::vector<Cell> cells = Cells(attributed_row);
  std::string shown;
  std::vector<size_t> cell_of;  // the cell of each byte of shown
  for (size_t c = 0; c < cells.size(); ++c) {
    shown += cells[c].text;
    // resize fills only the added bytes with c: cells of 1 and 3 bytes give 0, 1, 1, 1. An empty
    // second half adds none.
    cell_of.resize(shown.size(), c);
  }
  const size_t at = shown.find(text);
  // Only the first cell of the first match counts. Empty text is ruled out before the lookup
  // because find places it at 0, where an empty row has no entry.
  return at != std::string::npos && !text.empty() && cells[cell_of[at]].reverse;
}

}  // namespace testsupport
