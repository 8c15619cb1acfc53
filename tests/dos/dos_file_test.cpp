#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"

using testsupport::DriveSandbox;

namespace {

std::string ReadAll(const char* path, const char* mode) {
  dos::FilePtr f(dos::fopen(path, mode));
  EXPECT_TRUE(f) << path;
  std::string out;
  if (!f) return out;
  for (int c = dos::fgetc(f.get()); c != EOF; c = dos::fgetc(f.get())) out += static_cast<char>(c);
  return out;
}

using DosFiles = testsupport::ProgramStateTest;

TEST_F(DosFiles, TextModeWritesCrLfAndReadsItBack) {
  DriveSandbox sb;
  {
    dos::FilePtr f(dos::fopen("A:\\OPT.TXT", "w"));
    ASSERT_TRUE(f);
    dos::fputs("-hLHARC\n", f.get());
    dos::fprintf(f.get(), "%s\n", "A:\\");
  }
  EXPECT_EQ(sb.ReadFile('A', "OPT.TXT"), "-hLHARC\r\nA:\\\r\n");
  EXPECT_EQ(ReadAll("A:\\OPT.TXT", "r"), "-hLHARC\nA:\\\n");
  EXPECT_EQ(ReadAll("A:\\OPT.TXT", "rb"), "-hLHARC\r\nA:\\\r\n");
}

TEST_F(DosFiles, CtrlZEndsATextFileAndALoneCrStays) {
  DriveSandbox sb;
  sb.WriteFile('A', "INDEX001.TXT", "one\r\ntwo\rthree\r\n\x1A" "after\r\n");
  EXPECT_EQ(ReadAll("A:\\INDEX001.TXT", "rt"), "one\ntwo\rthree\n");
  EXPECT_EQ(ReadAll("A:\\INDEX001.TXT", "rb").size(), 24u);

  dos::FilePtr f(dos::fopen("A:\\INDEX001.TXT", "r"));
  char line[8];
  ASSERT_STREQ(dos::fgets(line, sizeof line, f.get()), "one\n");
  ASSERT_STREQ(dos::fgets(line, 4, f.get()), "two");  // size - 1 bytes at most
  ASSERT_STREQ(dos::fgets(line, sizeof line, f.get()), "\rthree\n");
  EXPECT_EQ(dos::fgets(line, sizeof line, f.get()), nullptr);
  EXPECT_TRUE(dos::feof(f.get()));
}

TEST_F(DosFiles, BinaryModeSeeksAndKeepsEveryByte) {
  DriveSandbox sb;
  const std::string bytes("\r\n\x1A\0\xFF", 5);
  {
    dos::FilePtr f(dos::fopen("A:\\B0000012.001", "wb"));
    ASSERT_EQ(dos::fwrite(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
  }
  dos::FilePtr f(dos::fopen("A:\\B0000012.001", "rb"));
  ASSERT_EQ(dos::fseek(f.get(), 0, SEEK_END), 0);
  EXPECT_EQ(dos::ftell(f.get()), 5);
  dos::fseek(f.get(), 0, SEEK_SET);
  char buf[8];
  ASSERT_EQ(dos::fread(buf, 1, sizeof buf, f.get()), 5u);
  EXPECT_EQ(std::string(buf, 5), bytes);
}

TEST_F(DosFiles, RefusesWhatDosRefuses) {
  DriveSandbox sb;
  sb.WriteFile('A', "DIR/FILE.TXT", "x");
  EXPECT_EQ(dos::fopen("A:\\DIR", "r"), nullptr);       // a directory is no file
  EXPECT_EQ(dos::fopen("A:\\MISSING.TXT", "r"), nullptr);
  EXPECT_EQ(dos::fopen("A:\\NODIR\\NEW.TXT", "w"), nullptr);
  EXPECT_EQ(dos::fopen("A:\\X.TXT", "q"), nullptr);
  EXPECT_EQ(dos::remove("A:\\DIR"), -1);
  // A FIFO is no file either, and opening it does not wait for a writer.
  ASSERT_EQ(::mkfifo((sb.Folder('A') + "/PIPE.TXT").c_str(), 0600), 0);
  EXPECT_EQ(dos::fopen("A:\\PIPE.TXT", "r"), nullptr);
  // "x" makes a new file only.
  EXPECT_EQ(dos::fopen("A:\\DIR\\FILE.TXT", "wbx"), nullptr);
  EXPECT_EQ(sb.ReadFile('A', "DIR/FILE.TXT"), "x");
  EXPECT_TRUE(dos::FilePtr(dos::fopen("A:\\DIR\\NEW.TXT", "wbx")));
  EXPECT_EQ(dos::remove("A:\\DIR\\FILE.TXT"), 0);
  EXPECT_FALSE(sb.Exists('A', "DIR/FILE.TXT"));
}

// fcopy appends in steps and both streams go on from where it ended; between two file
// systems (a disk on /dev/shm, where the kernel cannot copy) the same, through a buffer.
TEST_F(DosFiles, CopiesInStepsWithinAndAcrossFileSystems) {
  DriveSandbox sb;
  std::string data(3 * (1 << 20) + 5, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 12));
  char shm[] = "/dev/shm/miraloft-test-XXXXXX";
  const bool across = std::filesystem::is_directory("/dev/shm") && ::mkdtemp(shm) != nullptr;
  for (const bool other_fs : {false, true}) {
    if (other_fs && !across) continue;  // no second file system at hand
    SCOPED_TRACE(other_fs ? "across" : "within");
    if (other_fs) {
      std::filesystem::remove_all(sb.Folder('B'));
      std::filesystem::create_directory_symlink(shm, sb.Folder('B'));
    }
    sb.WriteFile('B', "PART.001", data);
    dos::FilePtr in(dos::fopen("B:\\PART.001", "rb"));
    dos::FilePtr out(dos::fopen("A:\\OUT.BIN", "wb"));
    ASSERT_TRUE(in && out);
    ASSERT_EQ(dos::fwrite("head", 1, 4, out.get()), 4u);  // buffered, written before the copy
    long long total = 0;
    for (long long n; (n = dos::fcopy(in.get(), out.get(), 1 << 20)) > 0;) {
      EXPECT_LE(n, 1 << 20);
      total += n;
    }
    EXPECT_EQ(total, static_cast<long long>(data.size()));
    ASSERT_EQ(dos::fwrite("tail", 1, 4, out.get()), 4u);
    out.reset();
    EXPECT_EQ(sb.ReadFile('A', "OUT.BIN"), "head" + data + "tail");
  }
  if (across) std::filesystem::remove_all(shm);
}

TEST_F(DosFiles, RenameReplacesTheTarget) {
  DriveSandbox sb;
  sb.WriteFile('A', "MIRALOFT.OPT", "old");
  sb.WriteFile('A', "MIRALOFT.$$$", "new");
  EXPECT_EQ(dos::rename("A:\\MIRALOFT.$$$", "A:\\MIRALOFT.OPT"), 0);
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "new");
  EXPECT_FALSE(sb.Exists('A', "MIRALOFT.$$$"));
  EXPECT_EQ(dos::rename("A:\\MIRALOFT.OPT", "B:\\MIRALOFT.OPT"), -1);  // drives differ
}

// The host names in a drive's folder.
std::set<std::string> Entries(const DriveSandbox& sb, char letter) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(sb.Folder(letter))) names.insert(e.path().filename());
  return names;
}

bool WriteNew(dos::File* f) { return dos::fputs("new\n", f) != EOF; }

TEST(DosReplaceFile, ReplacesInTextModeThroughANewFileDosDoesNotSee) {
  DriveSandbox sb;
  sb.WriteFile('A', "MIRALOFT.OPT", "old");
  int seen = 0;
  ASSERT_EQ(dos::ReplaceFile("A:\\MIRALOFT.OPT", "w", [&](dos::File* f) {
              dos::FindBlock block;
              for (int r = dos::findfirst("A:\\*.*", &block, 0xFF); r == 0; r = dos::findnext(&block)) ++seen;
              return WriteNew(f);
            }),
            0);
  EXPECT_EQ(seen, 1);  // only the old file, while the new one is being written
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "new\r\n");
  EXPECT_EQ(Entries(sb, 'A'), std::set<std::string>{"MIRALOFT.OPT"});
  ASSERT_EQ(dos::ReplaceFile("A:\\NEW.TXT", "wb", WriteNew), 0);  // a file that was not there
  EXPECT_EQ(sb.ReadFile('A', "NEW.TXT"), "new\n");
}

// Leftovers of saves that were killed, under the names older versions used and under
// a hidden one, stand in no save's way and stay as they are.
TEST(DosReplaceFile, LeftoversOfKilledSavesDoNotBlockASave) {
  DriveSandbox sb;
  sb.WriteFile('A', "MIRALOFT.OPT", "old");
  for (const char* ext : {"$$$", "$$0", "$$1", "$$2", "$$3", "$$4", "$$5", "$$6", "$$7", "$$8", "$$9"})
    sb.WriteFile('A', std::string("MIRALOFT.") + ext, "left");
  std::filesystem::create_directories(sb.Folder('A') + "/.MIRALOFT.OPT.00000000");
  const std::set<std::string> before = Entries(sb, 'A');
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dos::ReplaceFile("A:\\MIRALOFT.OPT", "w", WriteNew), 0);
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "new\r\n");
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.$$9"), "left");
  EXPECT_EQ(Entries(sb, 'A'), before);
}

TEST(DosReplaceFile, AFailedSaveLeavesTheOldFileAndNothingElse) {
  DriveSandbox sb;
  sb.WriteFile('A', "MIRALOFT.OPT", "old");
  sb.WriteFile('A', "DIR/X", "");
  EXPECT_EQ(dos::ReplaceFile("A:\\MIRALOFT.OPT", "w", [](dos::File* f) { return WriteNew(f) && false; }), -1);
  EXPECT_EQ(dos::ReplaceFile("A:\\DIR", "w", WriteNew), -1);                // a directory is no file
  EXPECT_EQ(dos::ReplaceFile("A:\\NODIR\\NEW.TXT", "w", WriteNew), -1);
  EXPECT_EQ(dos::ReplaceFile("A:\\MIRALOFT.OPT", "r", WriteNew), -1);
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "old");
  EXPECT_EQ(Entries(sb, 'A'), (std::set<std::string>{"DIR", "MIRALOFT.OPT"}));
}

// A file size limit (as a full disk) makes the write fail: the save fails, the program
// goes on, even with SIGXFSZ at its default, which would end it.
TEST(DosReplaceFile, AWriteErrorFailsTheSaveWithoutEndingTheProgram) {
  DriveSandbox sb;
  sb.WriteFile('A', "MIRALOFT.OPT", "old");
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 8;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int r = dos::ReplaceFile("A:\\MIRALOFT.OPT", "wb", [](dos::File* f) {
          const std::string big(4096, 'x');
          return dos::fwrite(big.data(), 1, big.size(), f) == big.size();
        });
        ::_exit(r == -1 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "old");
  EXPECT_EQ(Entries(sb, 'A'), std::set<std::string>{"MIRALOFT.OPT"});
}

// A signal that ends the program, arriving while the new file is written, ends it with
// the old file as it was and the new one gone.
TEST(DosReplaceFile, ASignalDuringTheWriteEndsTheProgramAndLeavesNothing) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(sig);
    DriveSandbox sb;
    sb.WriteFile('A', "MIRALOFT.OPT", "old");
    EXPECT_EXIT(
        {
          ::signal(sig, SIG_DFL);
          dos::ReplaceFile("A:\\MIRALOFT.OPT", "w", [&](dos::File* f) {
            dos::fputs("half", f);
            ::kill(::getpid(), sig);
            return WriteNew(f);
          });
          ::_exit(0);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "old");
    EXPECT_EQ(Entries(sb, 'A'), std::set<std::string>{"MIRALOFT.OPT"});
  }
}

volatile sig_atomic_t g_caught = 0;

// A handled signal (the break) abandons the save too; its handler runs after it.
TEST(DosReplaceFile, AHandledSignalAbandonsTheSave) {
  DriveSandbox sb;
  sb.WriteFile('A', "MIRALOFT.OPT", "old");
  g_caught = 0;
  auto old = ::signal(SIGINT, [](int) { g_caught = 1; });
  int caught_during = -1;
  const int r = dos::ReplaceFile("A:\\MIRALOFT.OPT", "w", [&](dos::File* f) {
    ::kill(::getpid(), SIGINT);
    caught_during = g_caught;
    return WriteNew(f);
  });
  ::signal(SIGINT, old);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(caught_during, 0);
  EXPECT_EQ(g_caught, 1);
  EXPECT_EQ(sb.ReadFile('A', "MIRALOFT.OPT"), "old");
  EXPECT_EQ(Entries(sb, 'A'), std::set<std::string>{"MIRALOFT.OPT"});

  // One that ends nothing does not.
  EXPECT_EQ(dos::ReplaceFile("A:\\MIRALOFT.OPT", "w", [](dos::File* f) {
              ::kill(::getpid(), SIGCHLD);
              return WriteNew(f);
            }),
            0);
}

}  // namespace
