/*
 * Puts the program's globals and a private folder tree back to one starting point for each input,
 * and holds the host file access and the abort the targets use. FreshStart gets the tree from
 * TheSandbox, empties it, installs the drive map over it and then resets the globals. The tree
 * serves one process and goes at its normal exit.
 */
#include "support/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/program_state.h"
#include "dos/dos_dir.h"
#include "dos/drive_map.h"
#include "dos/pc98_drives.h"
#include "index/backup_index.h"
#include "index/restore_index.h"
#include "options/options.h"

namespace fs = std::filesystem;

namespace fuzzing {

namespace {

Sandbox* g_sandbox = nullptr;
pid_t g_owner = 0;
char g_restore_pool[kRestorePoolSize];
char g_directory_pool[kIndexPoolSize];
char g_name_pool[kIndexPoolSize];

// Made on first use in each process (the drivers run an input in a process of its
// own), removed when it ends normally, by the process that made it only.
void RemoveSandbox() {
  if (g_sandbox && ::getpid() == g_owner) {
    std::error_code ec;
    fs::remove_all(g_sandbox->root, ec);
  }
}

Sandbox& TheSandbox() {
  // A forked child inherits the pointer but has another pid, so it makes a folder of its own
  // instead of emptying its parent's.
  if (g_sandbox && ::getpid() == g_owner) return *g_sandbox;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/miraloft-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) Fail("cannot make the sandbox folder", pattern);
  g_sandbox = new Sandbox{pattern};
  g_owner = ::getpid();
  // The static registers the handler once; a forked child inherits both the flag and the
  // registration.
  static const bool at_exit = std::atexit(RemoveSandbox) == 0;
  (void)at_exit;
  return *g_sandbox;
}

}  // namespace

const Sandbox& FreshStart() {
  Sandbox& sb = TheSandbox();
  for (const char* name : {"A", "B", "Z", "outside"}) {
    std::error_code ec;
    fs::remove_all(sb.root + "/" + name, ec);
    fs::create_directories(sb.root + "/" + name);
  }
  host::DriveEntry map[host::kDriveLetters];
  map[0] = {host::DriveKind::kFixed, sb.Folder('A')};
  map[1] = {host::DriveKind::kFloppy, sb.Folder('B')};
  host::InstallDriveMap(map, sb.Folder('Z'));

  StartDrive = 0;
  std::strcpy(StartDirectory, "\\");
  dos::setdisk(0);
  BreakFlag = 0;
  DriveTypeList = pc98::DriveTypeList();
  // Zeroed first, so that a field SetDefaultOptions might leave alone cannot keep the last input's
  // value.
  std::memset(&Options, 0, sizeof Options);
  SetDefaultOptions();
  std::strcpy(Options.OptionFilePath, "Z:\\MIRALOFT.OPT");
  AppendBackslash(Options.RestoreDrive, kPathMax);
  ::unsetenv("MIRALOFT");

  RestoreIndexList.Pool = g_restore_pool;
  // A count of zero empties the list; the pool's old bytes stay.
  RestoreIndexList.EntryCount = 0;
  RestoreIndexFileName[0] = '\0';
  BackupIndexList.DirectoryPool = g_directory_pool;
  BackupIndexList.NamePool = g_name_pool;
  BackupIndexList.DiskCount = 0;
  return sb;
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write", path);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s", what);
  if (!detail.empty()) {
    std::fputs(": ", stderr);
    for (unsigned char c : detail) {
      // The backslash is escaped as well, as \x5C, so that a printed \x always starts an escaped
      // byte.
      if (c >= 0x20 && c < 0x7F && c != '\\') std::fputc(c, stderr);
      else std::fprintf(stderr, "\\x%02X", c);
    }
  }
  std::fputc('\n', stderr);
  // abort() runs no atexit handlers, so the sandbox folder stays on disk.
  std::abort();
}

}  // namespace fuzzing
