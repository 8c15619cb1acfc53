// Running the extractor from the tests: end to end, as the command interpreter runs it
// (its binary under an archiver's name, no shell, the target folder current), or in
// process; and what it left in the target.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "common/lzh_writer.h"
#include "extract.h"
#include "support/run_program.h"

namespace extractortest {

namespace fs = std::filesystem;

inline const fs::path kArchivers = fs::path(MIRALOFT_BUILD_DIR) / "adapters";

// env: NAME=VALUE entries on top of the tests' own environment.
inline testsupport::ProgramResult RunArchiver(const std::string& name, std::vector<std::string> args,
                                              const fs::path& cwd, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), (kArchivers / name).string());
  return testsupport::RunProgram(args, cwd, env);
}

// The extractor's own entry, run with cwd as the current folder.
inline extractor::RunResult ExtractInProcess(const std::string& name, std::vector<std::string> args,
                                             const fs::path& cwd) {
  args.insert(args.begin(), name);
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  extractor::RunResult result;
  if (::chdir(cwd.c_str()) == 0) result = extractor::Extract(args);
  if (back >= 0) {
    (void)!::fchdir(back);
    ::close(back);
  }
  return result;
}

struct ArcMember {
  std::string name;  // at most 12 bytes
  std::string data;
  bool bad_crc = false;  // stores a CRC that does not match the data
};

// An ARC of members stored (method 2), as ARC 5 and PKPAK wrote them.
inline std::string StoredArc(const std::vector<ArcMember>& members) {
  std::string arc;
  for (const ArcMember& m : members) {
    arc += '\x1A';
    arc += '\x02';
    std::string field = m.name;
    field.resize(13, '\0');
    arc += field;
    host::Put32(arc, static_cast<uint32_t>(m.data.size()));
    host::Put16(arc, 0x0021);  // 1980-01-01
    host::Put16(arc, 0);
    host::Put16(arc, tools::LzhCrc16(m.data) ^ (m.bad_crc ? 0x5A5A : 0));  // ARC's CRC-16 is LHarc's
    host::Put32(arc, static_cast<uint32_t>(m.data.size()));
    arc += m.data;
  }
  return arc + std::string("\x1A\0", 2);
}

// Every entry below root by its path relative to root, as "file", "folder", "link" or
// "other", with " setid" or " sticky" added for such mode bits; links are not followed.
inline std::map<std::string, std::string> EntriesBelow(const fs::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat sb;
    if (::lstat(it->path().c_str(), &sb) != 0) continue;
    std::string kind = S_ISREG(sb.st_mode)   ? "file"
                       : S_ISDIR(sb.st_mode) ? "folder"
                       : S_ISLNK(sb.st_mode) ? "link"
                                             : "other";
    if ((sb.st_mode & (S_ISUID | S_ISGID)) != 0) kind += " setid";
    if ((sb.st_mode & S_ISVTX) != 0) kind += " sticky";
    entries[it->path().lexically_relative(root).string()] = kind;
  }
  return entries;
}

}  // namespace extractortest
