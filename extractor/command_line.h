// The archivers' command line: which name the extractor runs under, the command (x, e,
// l, t or d), the archive and the member names. Switches are ignored; nothing is
// evaluated.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace extractor {

struct ArchiveReader;

enum class Command {
  kExtract,  // x, e: into the current folder
  kList,     // l: a line for each member, nothing decoded
  kTest,     // t: each member decoded and checked, nothing written
  kDryRun,   // d: each member decoded and compared with the current folder's file
};

struct Request {
  std::string program;                    // LHARC, LARC, LHA, PKUNPAK or PKUNZIP
  const ArchiveReader* reader = nullptr;  // the format it reads (readers.cpp)
  Command command = Command::kExtract;
  bool keep_paths = true;  // x; e puts every file in the target folder itself
  std::string archive;     // the archive's host path
  // Patterns for the members to extract, UTF-8 with '/' between components; none for
  // all. '*' and '?' are wildcards; letters match without regard to case.
  std::vector<std::string> patterns;
};

// The archiver the extractor stands for by the name it was run under (argv[0], its
// folder and any .EXE or .COM ending left out, in either case), and the reader of its
// format; false for another name.
bool ProgramForName(std::string_view argv0, std::string& program, const ArchiveReader*& reader);

// Reads the words after the program name into request (program and reader already set).
Result ParseCommandLine(std::span<const std::string> words, Request& request);

// Whether the member at path (UTF-8, '/' between components) is one to extract.
bool Selected(const Request& request, const std::string& path);

}  // namespace extractor
