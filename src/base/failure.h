// Why a host service failed, returned by the service that saw it (as a C library sets
// errno, but as a value that travels up with the result): the system's error and what
// was being done. Callers report what the service said and never guess.
#pragma once

#include <string>

namespace host {

struct Failure {
  int error = 0;     // errno of the call that failed; 0 when no system call failed
  std::string what;  // what failed, code page 932 as the program's texts: "reading X ..."
  bool failed() const { return error != 0 || !what.empty(); }
  // "what: the system's error text", or what alone when there is no system error.
  std::string Reason() const;
};

// The failure of a system call that has just set errno.
Failure SystemFailure(std::string what);
// A failure with an error of the caller's choosing (0 for none).
inline Failure MakeFailure(std::string what, int error = 0) { return Failure{error, std::move(what)}; }

}  // namespace host
