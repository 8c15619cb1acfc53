/*
 * Makes failures from errno and words them, leaving out whichever part, text or error, is empty.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace host {

std::string Failure::Reason() const {
  if (error == 0) return what;
  return what.empty() ? std::string(std::strerror(error)) : what + ": " + std::strerror(error);
}

Failure SystemFailure(std::string what) { return Failure{errno, std::move(what)}; }

}  // namespace host
