// The main of every fuzz target. Without arguments it runs the target once on standard
// input, as afl-fuzz feeds it. With arguments (files, or folders of files such as a
// target's corpus) it replays each input in a process of its own and reports the
// inputs that end it by a signal (a crash, or a property that did not hold). An exit
// with status 1 is the program's own end on a value it refuses (FatalError), not a
// failure.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

int RunOne(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

// Runs path in a child; true when it ended as a target may end.
bool Replay(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::string bytes = ReadAll(in);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);  // FatalError's message
    RunOne(bytes);
    std::exit(0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)) return true;
  std::fprintf(stderr, "FAILED %s (%s %d)\n", path.c_str(), WIFSIGNALED(status) ? "signal" : "status",
               WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::ios::sync_with_stdio(false);
    return RunOne(ReadAll(std::cin));
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path p(argv[i]);
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else {
      inputs.push_back(p);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  int failed = 0;
  for (const fs::path& p : inputs) failed += Replay(p) ? 0 : 1;
  std::printf("%zu inputs, %d failed\n", inputs.size(), failed);
  return inputs.empty() || failed ? 1 : 0;
}
