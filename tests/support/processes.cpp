#include "support/processes.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

bool Alive(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // pid (comm) state ...: comm may hold blanks, so the state is read after its ')'.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

bool Ends(int pid, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (!Alive(pid)) return true;
    usleep(20 * 1000);
  }
  return false;
}

}  // namespace testsupport
