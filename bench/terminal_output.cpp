// What the terminal costs, on pseudo-terminals (bytes counted on the master side):
//
// In this process, the terminal backend alone: (a) one move of a reverse-video menu bar,
// against the UTF-8 bytes of the cells it changes; (b) the close of a window over a menu
// (the whole screen rebuilt from window images, most cells unchanged); (c) a full
// repaint of the same screen; (d) the program's own windows closing (the restore menu
// and the option menu over the main menu, each left with ESC, and a progress box over
// the restore menu), each against the UTF-8 bytes of the cells it changes.
//
// The program itself (build/miraloft, or each PROGRAM given, in paired runs: one run of
// each in turn, median and range): the time to its first frame (the main menu) and its
// peak memory; the bytes of a menu-bar move (one Down key); and the bytes it sends
// between two directories of a batch restore beyond the heading and the archiver's
// output (the archiver a script that prints two lines). And a batch restore of 200
// directories with `true` as the archiver, against a shell loop doing the same on a
// pseudo-terminal of its own (all folders made first, a heading line and `true` run in
// each): the time to the prompt for the next disk, in paired runs.
//
//   build/bench/bench_terminal_output [runs [PROGRAM...]]   (default 9 runs)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/console_glyphs.h"
#include "console/console_terminal.h"
#include "shell/lifecycle.h"
#include "shell/main_menu.h"
#include "text/sjis.h"
#include "ui/message_box.h"
#include "ui/select_item.h"
#include "ui/window_stack.h"

namespace {

struct Rect {
  int l, t, r, b;
};

constexpr Rect kMenu = {20, 3, 61, 13};
constexpr Rect kBox = {24, 7, 57, 15};
const char* const kItems[] = {"フルリストア", "パーシャルリストア", "オプション", "KESTOVAN起動", "終了"};

// Reads what the pseudo-terminal has passed on, until it has been quiet for a while.
// With BENCH_DUMP set, what was read goes to standard error too, escaped.
size_t Drain(int master) {
  std::string got;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 100) == 1) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  if (std::getenv("BENCH_DUMP")) {
    for (const char c : got) {
      if (c == '\x1b') {
        std::fputs("\\E", stderr);
      } else {
        std::fputc(c, stderr);
      }
    }
    std::fputs("\n----\n", stderr);
  }
  return got.size();
}

void Frame(const Rect& r, int bar, int body, const char* title) {
  conio::window(r.l, r.t, r.r, r.b);
  conio::textattr(bar);
  conio::clrscr();
  conio::gotoxy((r.r - r.l + 1 - static_cast<int>(std::strlen(title))) / 2 + 1, 1);
  conio::cputs(title);
  conio::window(r.l + 1, r.t + 1, r.r - 1, r.b - 1);
  conio::textattr(body);
  conio::clrscr();
}

void Item(int i, bool selected) {
  conio::window(kMenu.l + 1, kMenu.t + 1, kMenu.r - 1, kMenu.b - 1);
  conio::textattr(selected ? 7 | conio::kReverse : 7);
  conio::gotoxy(3, 2 * i + 1);
  conio::cprintf(" %d. %-24s", i + 1, kItems[i]);
}

void Background() {
  conio::window(1, 1, 80, 25);
  conio::textattr(15);
  conio::clrscr();
  const char* title = "ＭＩＲＡＬＯＦＴ　リストアユーティリティー　Version 2.02";
  conio::gotoxy((80 - static_cast<int>(std::strlen(title))) / 2 + 1, 1);
  conio::textattr(14 | conio::kReverse);
  conio::cputs(title);
  conio::textattr(15);
}

// The UTF-8 bytes of the cells that differ between two screens: what a terminal that
// sends only the changed text would need at the least.
size_t ChangedCellBytes(const std::vector<conio::Cell>& before, const conio::Cell* after) {
  size_t bytes = 0;
  for (int y = 0; y < conio::kScreenHeight; ++y) {
    host::ShownCell old_row[conio::kScreenWidth], new_row[conio::kScreenWidth];
    host::ShowRow(before.data() + y * conio::kScreenWidth, old_row);
    host::ShowRow(after + y * conio::kScreenWidth, new_row);
    for (int x = 0; x < conio::kScreenWidth; ++x) {
      const host::ShownCell& c = new_row[x];
      const bool wide = c.kind == host::ShownCell::kLeft;
      if (c != old_row[x] || (wide && new_row[x + 1] != old_row[x + 1])) {
        if (wide) {
          const char pair[2] = {static_cast<char>(c.lead), static_cast<char>(c.trail)};
          bytes += sjis::ToUtf8(std::string_view(pair, 2)).size();
        } else {
          bytes += c.lead < 0x80 ? 1 : 3;  // ASCII, or half-width kana
        }
      }
      if (wide) ++x;
    }
  }
  return bytes;
}

std::vector<conio::Cell> Shown() {
  return std::vector<conio::Cell>(conio::DisplayCells(),
                                  conio::DisplayCells() + conio::kScreenWidth * conio::kScreenHeight);
}

// The terminal console with keys from a script (ESC once it is used up): at each key
// read, the bytes the terminal was sent since the last one and the screen it shows.
class ScriptedTerminal : public conio::Backend {
 public:
  struct Frame {
    size_t bytes;
    std::vector<conio::Cell> cells;
  };
  ScriptedTerminal(host::TerminalConsole& terminal, int master, std::string keys)
      : terminal_(terminal), master_(master), keys_(std::move(keys)) {}
  void Present() override { terminal_.Present(); }
  int ReadKey() override {
    frames.push_back({Drain(master_), Shown()});
    return next_ < keys_.size() ? static_cast<unsigned char>(keys_[next_++]) : 0x1b;
  }
  bool KeyWaiting() override { return false; }
  void Bell() override {}
  void Release() override { terminal_.Release(); }
  std::vector<Frame> frames;

 private:
  host::TerminalConsole& terminal_;
  int master_;
  std::string keys_;
  size_t next_ = 0;
};

struct Closing {
  const char* what;
  size_t bytes, cells;
};

// The main menu run with keys; the close is what frame after frame `before` sent.
Closing MenuClose(const char* what, host::TerminalConsole& terminal, int master, const std::string& keys,
                  size_t before) {
  ScriptedTerminal scripted(terminal, master, keys);
  conio::SetBackend(&scripted);
  InitScreen();
  DrawTitleLine();
  MainMenu();
  conio::SetBackend(&terminal);
  const auto& f = scripted.frames;
  if (f.size() <= before + 1) return {what, 0, 0};
  return {what, f[before + 1].bytes, ChangedCellBytes(f[before].cells, f[before + 1].cells.data())};
}

// A progress box over the restore menu over the main menu, closed.
Closing BoxClose(host::TerminalConsole& terminal, int master) {
  ScriptedTerminal scripted(terminal, master, "");
  conio::SetBackend(&scripted);
  InitScreen();
  DrawTitleLine();
  const char* const main_items[] = {"ＫＥＳＴＯＶＡＮの起動", "リストア", "オプションの読み込み／変更／保存", "終了",
                                    nullptr};
  const char* const restore_items[] = {"バックアップインデックスの読み込み",
                                       "リストアインデックスファイルの読み込み",
                                       "リストアインデックスの編集",
                                       "リストアインデックスの保存",
                                       "全リストア",
                                       "部分リストア",
                                       "メインメニューに戻る",
                                       nullptr};
  const WindowNo main = OpenWindow("メインメニュー", 13, 20, 3, 61, 13, 7, DefaultHelpLine);
  SelectItem(main, main_items, 1, 0);
  SaveWindow(main);
  const WindowNo restore = OpenWindow("リストアメニュー", 13, 17, 4, 64, 19, 7, DefaultHelpLine);
  SelectItem(restore, restore_items, 4, 0);
  SaveWindow(restore);
  const char* const lines[] = {"ディレクトリA:\\DATA\\D0001を", "リストアしています．．．", nullptr};
  const int box = ShowMessage(lines, nullptr, kMessageNotice);
  conio::Present();
  Drain(master);
  const std::vector<conio::Cell> before = Shown();
  CloseWindow(box);
  conio::Present();
  const size_t bytes = Drain(master);
  const size_t cells = ChangedCellBytes(before, conio::DisplayCells());
  CloseWindow(restore);
  CloseWindow(main);
  conio::SetBackend(&terminal);
  return {"progress box over the restore menu", bytes, cells};
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The program on a pseudo-terminal of its own, 80 x 25.
class Program {
 public:
  Program(const std::string& binary, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    winsize size{conio::kScreenHeight, conio::kScreenWidth, 0, 0};
    start_ = Now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool Started() const { return pid_ > 0; }

  // Reads until the output holds text from offset from on; the seconds since the start
  // when it came, or -1 after timeout_s.
  double WaitFor(const std::string& text, size_t from = 0, double timeout_s = 10) {
    for (;;) {
      if (out_.find(text, from) != std::string::npos) return Now() - start_;
      if (Now() - start_ > timeout_s || !ReadSome(100)) {
        if (Now() - start_ > timeout_s) return -1;
      }
    }
  }
  // Reads until nothing has come for quiet_ms.
  void Settle(int quiet_ms = 150) {
    while (ReadSome(quiet_ms)) {
    }
  }
  void Send(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // Waits for the end; its peak memory in KiB, or -1.
  long Finish() {
    for (double t = Now(); Now() - t < 10;) {
      ReadSome(50);
      int status = 0;
      rusage usage{};
      const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? usage.ru_maxrss : -1;
      }
    }
    return -1;
  }
  const std::string& Output() const { return out_; }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  double start_ = 0;
  std::string out_;
};

// Drives A: (fixed) and B: (a floppy holding disk 1 of a backup set of two directories),
// a folder of outside programs with the archiver ECHOARC, and Z:.
class Setup {
 public:
  Setup() {
    char tmpl[] = "/tmp/miraloft-bench-terminal-XXXXXX";
    root_ = mkdtemp(tmpl) ? tmpl : "";
    for (const char* f : {"/A", "/B", "/bin", "/config/miraloft"}) std::filesystem::create_directories(root_ + f);
    std::ofstream index(root_ + "/B/INDEX001.TXT", std::ios::binary);
    index << "DISK 001\r\n0001B0000001.LZH C:\\DATA\\D01\r\n0002B0000002.LZH C:\\DATA\\D02\r\n";
    std::ofstream(root_ + "/B/B0000001.LZH") << "1";
    std::ofstream(root_ + "/B/B0000002.LZH") << "2";
    const std::string archiver = root_ + "/bin/ECHOARC";
    std::ofstream(archiver) << "#!/bin/sh\necho \"extracting $1\"\necho ARCHIVER-END\n";
    chmod(archiver.c_str(), 0755);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::vector<std::string> Env() const {
    return {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=" + root_, "XDG_CONFIG_HOME=" + root_ + "/config",
            "MIRALOFT_DRIVES=A=fixed:" + root_ + "/A;B=floppy:" + root_ + "/B", "MIRALOFT_PATH=" + root_ + "/bin"};
  }
  void Clean() const {
    std::error_code ec;
    std::filesystem::remove_all(root_ + "/A/DATA", ec);
  }

 private:
  std::string root_;
};

// A disk of count directories for a batch restore with TRUE (/bin/true) as the
// archiver, and the shell loop that does the same work.
class ManyDirectories {
  static constexpr int kPerDisk = 50;

 public:
  explicit ManyDirectories(int count) : count_(count) {
    char tmpl[] = "/tmp/miraloft-bench-batch-XXXXXX";
    root_ = mkdtemp(tmpl) ? tmpl : "";
    for (const char* f : {"/A", "/B", "/bin", "/config/miraloft"}) std::filesystem::create_directories(root_ + f);
    std::filesystem::create_symlink("/bin/true", root_ + "/bin/TRUE");
    std::ofstream index;
    std::ofstream list(root_ + "/LIST");
    for (int i = 1; i <= count; ++i) {
      if ((i - 1) % kPerDisk == 0) {
        // Disks of 50 directories, every disk's files in the one folder.
        index.close();
        index.open(root_ + "/B/" + IndexName((i - 1) / kPerDisk + 1), std::ios::binary);
        index << "DISK " << (i - 1) / kPerDisk + 1 << "\r\n";
      }
      char archive[16], line[64];
      std::snprintf(archive, sizeof archive, "B%07d.LZH", i);
      std::snprintf(line, sizeof line, "%04d%s C:\\DATA\\D%04d\r\n", i, archive, i);
      index << line;
      std::ofstream(root_ + "/B/" + archive) << "x";
      folders_ += " " + root_ + "/A/DATA/D" + std::to_string(10000 + i).substr(1);
      list << "D" << std::to_string(10000 + i).substr(1) << " " << root_ << "/B/" << archive << "\n";
    }
  }
  ~ManyDirectories() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  int count() const { return count_; }
  // The index file of the disk after the last, which the program then asks for.
  std::string NextIndex() const { return IndexName((count_ + kPerDisk - 1) / kPerDisk + 1); }
  static std::string IndexName(int disk) {
    char name[24];
    std::snprintf(name, sizeof name, "INDEX%03d.TXT", disk);
    return name;
  }
  std::vector<std::string> Env() const {
    return {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "HOME=" + root_, "XDG_CONFIG_HOME=" + root_ + "/config",
            "XDG_STATE_HOME=" + root_ + "/state", "MIRALOFT_DRIVES=A=fixed:" + root_ + "/A;B=floppy:" + root_ + "/B",
            "MIRALOFT_PATH=" + root_ + "/bin"};
  }
  std::string Script() const {
    return "mkdir -p" + folders_ + " && while read d f; do echo \"### $d\"; (cd " + root_ +
           "/A/DATA/$d && exec /bin/true $f) || exit 1; done < " + root_ + "/LIST && echo " + NextIndex();
  }
  bool Restored() const {
    return std::filesystem::is_directory(root_ + "/A/DATA/D" + std::to_string(10000 + count_).substr(1));
  }
  void Clean() const {
    std::error_code ec;
    std::filesystem::remove_all(root_ + "/A/DATA", ec);
  }

 private:
  int count_;
  std::string root_, folders_;
};

// The seconds from the start of argv on a pseudo-terminal to its prompt for the disk
// after the last (it is then sent ESC), or -1.
double ToNextDisk(const std::string& binary, const std::vector<std::string>& args, const ManyDirectories& set) {
  Program p(binary, args, set.Env());
  if (!p.Started()) return -1;
  const double seconds = p.WaitFor(set.NextIndex(), 0, 60);
  p.Send("\x1b");
  if (p.Finish() < 0 || seconds < 0 || !set.Restored()) {
    const std::string& out = p.Output();
    std::fprintf(stderr, "%s: no prompt for the next disk (%.1f s, %s); its output ended with:\n%s\n",
                 binary.c_str(), seconds, set.Restored() ? "restored" : "not restored",
                 out.substr(out.size() > 400 ? out.size() - 400 : 0).c_str());
    return -1;
  }
  set.Clean();
  return seconds;
}

struct ProgramFigures {
  std::vector<double> first_frame_ms, peak_kib, bar_move_bytes, between_bytes, batch_ms, loop_ms, own_ms;
};

// The bytes between the end of the first archiver's output and the clear sequence that
// starts the second heading; -1 when the output does not hold them.
double BytesBetweenDirectories(const std::string& out) {
  const std::string end_mark = "ARCHIVER-END\r\n";
  const size_t first_end = out.find(end_mark);
  if (first_end == std::string::npos) return -1;
  const size_t after = first_end + end_mark.size();
  const size_t heading = out.find("###", after);
  if (heading == std::string::npos) return -1;
  const size_t clear = out.rfind("\x1b[2J", heading);
  if (clear == std::string::npos || clear < after) return -1;
  return static_cast<double>(clear - after);
}

bool RunProgram(const std::string& binary, const Setup& setup, ProgramFigures& figures) {
  const std::string last_item = reinterpret_cast<const char*>(u8"終了");
  {
    Program menu(binary, {}, setup.Env());
    if (!menu.Started()) return false;
    const double first = menu.WaitFor(last_item);
    if (first < 0) return false;
    menu.Settle();
    const size_t before = menu.Output().size();
    menu.Send("\x1bOB");  // Down, in keypad mode
    menu.Settle();
    figures.bar_move_bytes.push_back(static_cast<double>(menu.Output().size() - before));
    menu.Send("\x1b");
    const long peak = menu.Finish();
    if (peak < 0) return false;
    figures.first_frame_ms.push_back(first * 1000);
    figures.peak_kib.push_back(static_cast<double>(peak));
  }
  setup.Clean();
  Program batch(binary, {"-AECHOARC", "B:", "A:"}, setup.Env());
  if (!batch.Started()) return false;
  const size_t first_end = batch.Output().size();
  if (batch.WaitFor("ARCHIVER-END") < 0) return false;
  const size_t second = batch.Output().find("ARCHIVER-END", first_end) + 1;
  if (batch.WaitFor("ARCHIVER-END", second) < 0) return false;
  batch.Settle();  // the program asks for disk 2
  batch.Send("\x1b");
  if (batch.Finish() < 0) return false;
  const double between = BytesBetweenDirectories(batch.Output());
  if (between < 0) return false;
  figures.between_bytes.push_back(between);

  // The sides of a pair take turns at going first.
  static const ManyDirectories many(200);
  double restore = -1, loop = -1;
  for (int k = 0; k < 2; ++k) {
    if ((figures.batch_ms.size() + static_cast<size_t>(k)) % 2 == 0) {
      restore = ToNextDisk(binary, {"-ATRUE", "B:", "A:"}, many);
    } else {
      loop = ToNextDisk("/bin/sh", {"-c", many.Script()}, many);
    }
  }
  if (restore < 0 || loop < 0) return false;
  figures.batch_ms.push_back(restore * 1000);
  figures.loop_ms.push_back(loop * 1000);
  figures.own_ms.push_back((restore - loop) * 1000 / many.count());
  return true;
}

std::string MedianRange(std::vector<double> v, const char* format) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  char text[96];
  const std::string f = std::string(format) + " (" + format + " - " + format + ")";
  std::snprintf(text, sizeof text, f.c_str(), median, v.front(), v.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // A UTF-8 locale, the user's own when it is one.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "");
  }
  int master = -1, slave = -1;
  winsize size{conio::kScreenHeight, conio::kScreenWidth, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  FILE* out = fdopen(dup(slave), "w");
  FILE* in = fdopen(dup(slave), "r");
  host::TerminalConsole terminal;
  std::string error;
  if (!terminal.Open(out, in, "xterm-256color", &error)) {
    std::fprintf(stderr, "terminal_output: %s\n", error.c_str());
    return 1;
  }
  conio::ResetConsole();
  conio::HideFunctionKeys();
  conio::_setcursortype(0);
  conio::SetBackend(&terminal);

  // The main menu with its first item selected.
  Background();
  Frame(kMenu, 3 | conio::kReverse, 7, "メインメニュー");
  for (int i = 0; i < 5; ++i) Item(i, i == 0);
  std::vector<conio::Cell> menu((kMenu.r - kMenu.l + 1) * (kMenu.b - kMenu.t + 1));
  conio::gettext(kMenu.l, kMenu.t, kMenu.r, kMenu.b, menu.data());
  conio::Present();
  const size_t first = Drain(master);

  // (a) The bar moves down one item.
  const std::vector<conio::Cell> before_move(conio::DisplayCells(),
                                             conio::DisplayCells() + conio::kScreenWidth * conio::kScreenHeight);
  Item(0, false);
  Item(1, true);
  conio::Present();
  const size_t bar_move = Drain(master);
  const size_t bar_cells = ChangedCellBytes(before_move, conio::DisplayCells());
  conio::gettext(kMenu.l, kMenu.t, kMenu.r, kMenu.b, menu.data());

  // A message box over the menu.
  Frame(kBox, 6 | conio::kReverse, 7, "注意！！");
  conio::gotoxy(3, 3);
  conio::cputs("ディスク1を入れてください");
  conio::Present();
  Drain(master);

  // (b) It closes: background, then the menu from its image.
  const std::vector<conio::Cell> before_close(conio::DisplayCells(),
                                              conio::DisplayCells() + conio::kScreenWidth * conio::kScreenHeight);
  Background();
  conio::window(kMenu.l, kMenu.t, kMenu.r, kMenu.b);
  conio::clrscr();
  conio::puttext(kMenu.l, kMenu.t, kMenu.r, kMenu.b, menu.data());
  conio::Present();
  const size_t window_close = Drain(master);
  const size_t close_cells = ChangedCellBytes(before_close, conio::DisplayCells());

  // (c) The same screen repainted whole, on a terminal opened anew.
  terminal.Close();
  Drain(master);
  if (!terminal.Open(out, in, "xterm-256color", &error)) return 1;
  conio::Present();
  const size_t full = Drain(master);

  // (d) The program's windows: Down and RETURN open the restore menu (the third frame),
  // ESC closes it; two Downs for the option menu.
  const Closing closings[] = {MenuClose("restore menu over the main menu", terminal, master, "2\r\x1b", 2),
                              MenuClose("option menu over the main menu", terminal, master, "22\r\x1b", 3),
                              BoxClose(terminal, master)};

  conio::SetBackend(nullptr);
  terminal.Close();
  Drain(master);

  std::printf("%-48s %8s\n", "terminal output (80 x 25, xterm-256color, UTF-8)", "bytes");
  std::printf("%-48s %8zu\n", "first screen (title and menu)", first);
  std::printf("%-48s %8zu\n", "(a) menu bar moves one item", bar_move);
  std::printf("%-48s %8zu  (ratio %.2f)\n", "    the changed cells' text", bar_cells,
              static_cast<double>(bar_move) / static_cast<double>(bar_cells));
  std::printf("%-48s %8zu\n", "(b) window over the menu closes (full rebuild)", window_close);
  std::printf("%-48s %8zu  (ratio %.2f)\n", "    the changed cells' text", close_cells,
              static_cast<double>(window_close) / static_cast<double>(close_cells));
  std::printf("%-48s %8zu\n", "(c) full repaint of the same screen", full);
  for (const Closing& c : closings) {
    std::printf("(d) %-44s %8zu\n", c.what, c.bytes);
    std::printf("%-48s %8zu  (ratio %.2f)\n", "    the changed cells' text", c.cells,
                static_cast<double>(c.bytes) / static_cast<double>(c.cells));
  }
  std::fclose(out);
  std::fclose(in);
  close(master);
  close(slave);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<std::string> programs;
  for (int i = 2; i < argc; ++i) programs.emplace_back(argv[i]);
  if (programs.empty())
    programs.push_back(std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() + "/miraloft");
  std::vector<ProgramFigures> figures(programs.size());
  Setup setup;
  for (int r = 0; r < runs; ++r) {
    for (size_t p = 0; p < programs.size(); ++p) {
      if (!RunProgram(programs[p], setup, figures[p])) {
        std::fprintf(stderr, "terminal_output: %s did not run as expected\n", programs[p].c_str());
        return 1;
      }
    }
  }
  for (size_t p = 0; p < programs.size(); ++p) {
    const ProgramFigures& f = figures[p];
    std::printf("\n%s, %d paired runs: median (range)\n", programs[p].c_str(), runs);
    std::printf("  %-44s %s\n", "first frame (main menu), ms", MedianRange(f.first_frame_ms, "%.2f").c_str());
    std::printf("  %-44s %s\n", "peak memory, KiB", MedianRange(f.peak_kib, "%.0f").c_str());
    std::printf("  %-44s %s\n", "menu-bar move (Down), bytes", MedianRange(f.bar_move_bytes, "%.0f").c_str());
    std::printf("  %-44s %s\n", "between two directories of a batch, bytes",
                MedianRange(f.between_bytes, "%.0f").c_str());
    std::printf("  %-44s %s\n", "batch restore of 200 directories, ms", MedianRange(f.batch_ms, "%.1f").c_str());
    std::printf("  %-44s %s\n", "the shell loop on a pty, ms", MedianRange(f.loop_ms, "%.1f").c_str());
    std::printf("  %-44s %s\n", "program's own cost a directory, ms", MedianRange(f.own_ms, "%.3f").c_str());
  }
  return 0;
}
