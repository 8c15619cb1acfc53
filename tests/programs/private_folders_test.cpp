// The private folders of copies that killed runs left: a run removes those of this user
// on this host whose process is gone, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "programs/command.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HostExists;
using testsupport::WriteHostFile;

// A process number that no process has: a child's, once it has ended and been reaped.
int GonePid() {
  const pid_t child = ::fork();
  // _exit keeps the child from running the parent's exit handlers and from flushing its copy of
  // buffered output a second time.
  if (child == 0) ::_exit(0);
  int status;
  ::waitpid(child, &status, 0);
  // Until waitpid reaps it, an ended child still holds its number as a zombie, so the number is of
  // use only from here on.
  return child;
}

TEST(PrivateFolders, ARunRemovesOnlyThoseOfKilledRunsOfThisUserOnThisHost) {
  char host_name[65] = {};
  // One byte is held back, so the zeroed array still ends the string if a long name is cut.
  ASSERT_EQ(::gethostname(host_name, sizeof host_name - 1), 0);
  const std::string host = host_name;
  if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") != std::string::npos)
    GTEST_SKIP() << "the host name " << host << " is written with '_' in place of some characters";
  testsupport::TempDir base;
  const std::string b = base.path().string();
  ::setenv("XDG_RUNTIME_DIR", b.c_str(), 1);
  ::setenv("TMPDIR", b.c_str(), 1);
  const std::string gone = std::to_string(GonePid());
  const std::string mine = std::to_string(::getpid());
  // The process that started the test stands for a live one other than this run.
  const std::string parent = std::to_string(::getppid());
  fs::create_directories(b + "/elsewhere");
  WriteHostFile(b + "/elsewhere/KEEP.LZH", "kept");

  enum class Kind { kFolder, kFile, kLink, kOtherUsersFolder };
  struct Case {
    const char* what;
    // The full form is miraloft-, process number, @, host, a hyphen and six characters; a1B2c has
    // only five. The file, the link and the other user's folder keep the full form, so only their
    // kind or owner can save them.
    std::string name;
    Kind kind;
    bool removed;
  };
  const Case cases[] = {
      {"a killed run's, with its copy", "miraloft-" + gone + "@" + host + "-a1B2c3", Kind::kFolder, true},
      {"this run's own", "miraloft-" + mine + "@" + host + "-a1B2c3", Kind::kFolder, false},
      {"a live process's", "miraloft-" + parent + "@" + host + "-a1B2c3", Kind::kFolder, false},
      {"another host's", "miraloft-" + gone + "@other" + host + "-a1B2c3", Kind::kFolder, false},
      {"no name mkdtemp makes", "miraloft-" + gone + "@" + host + "-a1B2c", Kind::kFolder, false},
      {"a name without a process", "miraloft-a1B2c3", Kind::kFolder, false},
      {"a file of the name", "miraloft-" + gone + "@" + host + "-file01", Kind::kFile, false},
      {"a link of the name to a folder", "miraloft-" + gone + "@" + host + "-link01", Kind::kLink, false},
      {"another user's", "miraloft-" + gone + "@" + host + "-other1", Kind::kOtherUsersFolder, false},
  };
  for (const Case& c : cases) {
    const std::string path = b + "/" + c.name;
    switch (c.kind) {
      case Kind::kFolder: WriteHostFile(path + "/B0000001.LZH", "copy"); break;
      case Kind::kFile: WriteHostFile(path, "file"); break;
      case Kind::kLink: fs::create_directory_symlink(b + "/elsewhere", path); break;
      case Kind::kOtherUsersFolder:
        WriteHostFile(path + "/B0000001.LZH", "copy");
        // Only root can give it away; as anyone else the case says nothing.
        if (::geteuid() != 0) fs::remove_all(path);
        // chown changes the folder alone; the copy inside still belongs to the user running the
        // test.
        ASSERT_TRUE(::geteuid() != 0 || ::chown(path.c_str(), 65534, 65534) == 0);
        break;
    }
  }

  dos::RemoveStalePrivateFolders();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without root this folder was taken away above, so the check would find it missing and blame
    // the call.
    if (c.kind == Kind::kOtherUsersFolder && ::geteuid() != 0) continue;
    // symlink_status looks at the link itself, so a link counts as present even when its target is
    // gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(b + "/" + c.name)), !c.removed);
  }
  EXPECT_TRUE(HostExists(b + "/elsewhere/KEEP.LZH")) << "a link was followed";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("TMPDIR");
}

}  // namespace
