// Runs an outside program for the developer tools and the tests: no shell, a chosen
// current folder, standard input from /dev/null, standard output and error captured
// together, and a time limit, so a tool that waits for an answer cannot hang.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct ProgramResult {
  // The exit status; 128 + the signal number when a signal ended the program; -1 when
  // it could not be started or was stopped for running longer than allowed.
  int status = -1;
  std::string output;  // standard output and standard error, interleaved
};

// Runs argv[0] (looked up in PATH when it has no slash) with argv as its arguments, in
// the folder cwd. env holds NAME=VALUE entries that are set on top of the caller's own
// environment. A program still running after timeout_seconds is killed.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::vector<std::string>& env = {}, int timeout_seconds = 120);

}  // namespace tools
