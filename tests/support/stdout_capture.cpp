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

StdoutCapture::StdoutCapture() : file_(std::tmpfile()), saved_fd_(-1) {
  if (!file_) Fail("StdoutCapture: tmpfile");
  std::fflush(stdout);
  saved_fd_ = ::dup(STDOUT_FILENO);
  if (saved_fd_ < 0 || ::dup2(::fileno(file_), STDOUT_FILENO) < 0) Fail("StdoutCapture: dup");
}

StdoutCapture::~StdoutCapture() {
  Restore();
  std::fclose(file_);
}

void StdoutCapture::Restore() {
  if (saved_fd_ < 0) return;
  std::fflush(stdout);
  ::dup2(saved_fd_, STDOUT_FILENO);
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
