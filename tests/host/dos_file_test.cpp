/*
 * Exercises the dos:: stream calls on DOS paths while a DriveSandbox maps drive letters onto host
 * folders. A test does one half of its work through dos:: and the other half on the host side, so
 * line-end translation shows up as a difference between the two. FilePtr closes its stream when it
 * is destroyed or reset, and the tests depend on that before they compare what was written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/dos_file.h"
#include "support/drive_sandbox.h"
#include "support/program_state.h"

using testsupport::DriveSandbox;

namespace {

// Collects the stream byte by byte. A failed open is recorded by EXPECT_TRUE, which lets the test
// go on, so the early return keeps fgetc off a null stream and gives an empty string.
std::string ReadAll(const char* path, const char* mode) {
  dos::FilePtr f(dos::fopen(path, mode));
  EXPECT_TRUE(f) << path;
  std::string out;
  if (!f) return out;
  // c stays an int until it is compared, so a 0xFF byte is not taken for EOF.
  for (int c = dos::fgetc(f.get()); c != EOF; c = dos::fgetc(f.get())) out += static_cast<char>(c);
  return out;
}

using DosFiles = testsupport::ProgramStateTest;

TEST_F(DosFiles, TextModeWritesCrLfAndReadsItBack) {
  DriveSandbox sb;
  {
    // The inner block closes the stream, so buffered output is on disk before the host bytes are
    // read.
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
  // The literal is split because \x1A followed directly by "af" would be read as one longer hex
  // escape.
  sb.WriteFile('A', "INDEX001.TXT", "one\r\ntwo\rthree\r\n\x1A" "after\r\n");
  EXPECT_EQ(ReadAll("A:\\INDEX001.TXT", "rt"), "one\ntwo\rthree\n");
  // 5 + 11 + 1 + 7 bytes: the CRs, the Ctrl-Z and the text after it all count in binary mode.
  EXPECT_EQ(ReadAll("A:\\INDEX001.TXT", "rb").size(), 24u);

  dos::FilePtr f(dos::fopen("A:\\INDEX001.TXT", "r"));
  char line[8];
  ASSERT_STREQ(dos::fgets(line, sizeof line, f.get()), "one\n");
  ASSERT_STREQ(dos::fgets(line, 4, f.get()), "two");  // size - 1 bytes at most
  // The rest of the line is 7 characters, which with the terminator just fills the 8-byte buffer.
  ASSERT_STREQ(dos::fgets(line, sizeof line, f.get()), "\rthree\n");
  EXPECT_EQ(dos::fgets(line, sizeof line, f.get()), nullptr);
  EXPECT_TRUE(dos::feof(f.get()));
}

TEST_F(DosFiles, BinaryModeSeeksAndKeepsEveryByte) {
  DriveSandbox sb;
  // The length is given because the zero byte would otherwise end the string after three bytes.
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
  // The refused open must not have truncated the file.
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
  // Without the shift the pattern would repeat every 256 bytes; with it neighbouring 4096-byte
  // blocks differ, so a block that lands one place off is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 12));
  char shm[] = "/dev/shm/miraloft-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so shm then names the new directory.
  const bool across = std::filesystem::is_directory("/dev/shm") && ::mkdtemp(shm) != nullptr;
  for (const bool other_fs : {false, true}) {
    if (other_fs && !across) continue;  // no second file system at hand
    SCOPED_TRACE(other_fs ? "across" : "within");
    if (other_fs) {
      std::filesystem::remove_all(sb.Folder('B'));
      // B: keeps its DOS path while its folder now leads to the other file system.
      std::filesystem::create_directory_symlink(shm, sb.Folder('B'));
    }
    sb.WriteFile('B', "PART.001", data);
    dos::FilePtr in(dos::fopen("B:\\PART.001", "rb"));
    dos::FilePtr out(dos::fopen("A:\\OUT.BIN", "wb"));
    ASSERT_TRUE(in && out);
    ASSERT_EQ(dos::fwrite("head", 1, 4, out.get()), 4u);  // buffered, written before the copy
    long long total = 0;
    // Both the end of the input and a failure end the loop; the total tells them apart.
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

}  // namespace
