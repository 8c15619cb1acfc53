/*
 * Catches output at the descriptor level with dup2, so writes that bypass stdio are caught too.
 * saved_fd_ keeps the way back and marks the state: -1 once the capture has ended.
 */
#include "support/stdout_capture.h"

#include <unistd.h>

#include <cstdlib>

namespace testsupport {

namespace {

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

StdoutCapture::StdoutCapture(int fd) : file_(std::tmpfile()), fd_(fd), saved_fd_(-1) {
  if (!file_) Fail("StdoutCapture: tmpfile");
  // Text buffered earlier would otherwise be flushed into the capture.
  std::fflush(stdout);
  std::fflush(stderr);
  saved_fd_ = ::dup(fd_);
  if (saved_fd_ < 0 || ::dup2(::fileno(file_), fd_) < 0) Fail("StdoutCapture: dup");
}

StdoutCapture::~StdoutCapture() {
  Restore();
  std::fclose(file_);
}

void StdoutCapture::Restore() {
  if (saved_fd_ < 0) return;
  // Buffered text must reach the file before the descriptor is turned back.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_fd_, fd_);
  ::close(saved_fd_);
  saved_fd_ = -1;
}

std::string StdoutCapture::Text() {
  if (saved_fd_ < 0) return "";
  Restore();
  std::string text;
  std::rewind(file_);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace testsupport
