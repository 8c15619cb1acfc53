// Standard output (or standard error) of the test process caught in a temporary file
// while a capture is in force, and handed back as text.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

class StdoutCapture {
 public:
  // Flushes stdout and stderr and points descriptor fd (1 or 2) at a new temporary file;
  // a failure aborts the test program, as no test can go on without its capture.
  explicit StdoutCapture(int fd = 1);
  // Puts the descriptor back when Text has not done it.
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Ends the capture: the descriptor is the test's own again. Returns every byte written
  // to standard output meanwhile; "" when called a second time.
  std::string Text();

 private:
  void Restore();

  std::FILE* file_;
  int fd_;
  int saved_fd_;
};

}  // namespace testsupport
