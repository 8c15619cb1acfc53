// A tmux server of a test's own, on a private socket, running one program in an
// 80 x 25 pane, for tests of what the program shows on a real terminal and how it takes
// keys. Waits are bounded polls that give up at a deadline.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class Tmux {
 public:
  Tmux();   // makes the private folder (socket, configuration, files of the test)
  ~Tmux();  // kills the server and removes the folder
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Whether tmux can be run at all.
  static bool Available();

  // Starts the session running command (argv, no shell) in a width x height pane, with
  // LANG and LC_ALL set to C.UTF-8 and TERM to tmux-256color. The pane stays after the
  // command ends, so what it left can still be read. False when tmux failed.
  bool Start(const std::vector<std::string>& command, int width = 80, int height = 25);

  // Keys by tmux name ("Up", "Escape", "C-c", "Enter", "F1").
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is (UTF-8).
  void SendText(std::string_view utf8);
  void Resize(int width, int height);

  // The pane's rows as UTF-8 text; with attributes, SGR sequences mark where they change.
  std::vector<std::string> Lines(bool attributes = false);
  std::string Capture(bool attributes = false);

  // Polls the pane until done(capture) holds; false when it still did not at the
  // deadline.
  bool WaitFor(const std::function<bool(const std::string&)>& done, int timeout_ms = 10000);
  bool WaitForText(std::string_view text, int timeout_ms = 10000);

  // The private folder, for files the command writes.
  const std::string& Dir() const { return dir_; }

 private:
  // Runs tmux on the private socket with args; its standard output.
  std::string Run(const std::vector<std::string>& args, int* status = nullptr);

  std::string dir_;
  std::string socket_;
  bool started_ = false;
};

// Cells that UTF-8 text takes on a terminal (wcwidth in C.UTF-8).
int DisplayWidth(std::string_view utf8);

}  // namespace testsupport
