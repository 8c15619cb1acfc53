// Whatever an archive's headers say, only regular files and folders are made, only
// inside the target, with modes from the umask: one table of the shapes that hostile
// disks use, each run through the binary as the command interpreter runs it; and one of
// the ways a write fails under a file-size limit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "extractor_fixture.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, std::string>;
using extractortest::EntriesBelow;
using extractortest::RunArchiver;
using testsupport::ReadHostFile;
using testsupport::TempDir;
using testsupport::WriteHostFile;

constexpr unsigned kUnixLink = 0120777;
constexpr unsigned kSetIdMode = 0106755;  // a regular file, setuid and setgid
constexpr unsigned kMadeByUnix = 0x0314;
constexpr unsigned kMadeByVms = 0x0214;

mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

struct Shape {
  const char* label;
  const char* archiver;
  const char* file;
  // The archive's bytes; outside is a folder beside the target that nothing may reach.
  std::function<std::string(const fs::path& outside)> bytes;
  int status;
  Entries entries;  // what the target holds afterwards (links planted by prepare too)
  std::function<void(const fs::path& target, const fs::path& outside)> prepare = nullptr;
  std::vector<std::string> env = {};  // the extractor's environment on top of the tests'
};

std::vector<Shape> Shapes() {
  using tools::LzhArchive;
  using tools::LzhMember;
  using tools::ZipArchive;
  using tools::ZipMember;
  const auto folder_in_the_way = [](const fs::path& target, const fs::path&) {
    WriteHostFile(target / "evil.txt" / "keep", "keep");
  };
  const auto link_to_outside = [](const char* name) {
    return [name](const fs::path& target, const fs::path& outside) {
      fs::create_directory_symlink(outside, target / name);
    };
  };
  return {
      {"VMS ZIP link", "PKUNZIP", "B0000001.ZIP",
       [](const fs::path& outside) {
         return ZipArchive({{.name = "LINK", .data = outside.string(), .made_by = kMadeByVms,
                             .attributes = kUnixLink << 16},
                            {.name = "LINK/EVIL.TXT", .data = "x"}});
       },
       3, {}},
      {"Unix ZIP link", "PKUNZIP", "B0000002.ZIP",
       [](const fs::path& outside) {
         return ZipArchive({{.name = "link", .data = outside.string(), .made_by = kMadeByUnix,
                             .attributes = kUnixLink << 16},
                            {.name = "link/evil.txt", .data = "x"}});
       },
       3, {}},
      {"OS-9/68K LZH link, mode 0120777", "LHARC", "B0000003.LZH",
       [](const fs::path& outside) {
         return LzhArchive({{.name = "LINK|" + outside.string(), .data = "", .method = "-lhd-", .system = 'K', .mode = kUnixLink},
                            {.name = "LINK\\EVIL.TXT", .data = "x"}});
       },
       3, {}},
      {"Unix LZH link, level 0", "LHA", "B0000004.LZH",
       [](const fs::path& outside) {
         return LzhArchive({{.name = "LINK|" + outside.string(), .data = "", .method = "-lhd-", .system = 'U', .mode = kUnixLink},
                            {.name = "LINK\\EVIL.TXT", .data = "x"}});
       },
       3, {}},
      {"Unix LZH link mode on a file, level 1", "LARC", "B0000005.LZH",
       [](const fs::path& outside) {
         return LzhArchive({{.name = "LINK", .data = outside.string(), .level = 1, .system = 'U', .mode = kUnixLink}});
       },
       3, {}},
      {"setuid and setgid LZH file", "LHARC", "B0000006.LZH",
       [](const fs::path&) {
         return LzhArchive({{.name = "SUID", .data = "#!/bin/sh\n", .system = 'U', .mode = kSetIdMode},
                            {.name = "SUID1", .data = "#!/bin/sh\n", .level = 1, .system = 'U', .mode = kSetIdMode}});
       },
       // Made on Unix the name keeps its case; level 1 here says MS-DOS.
       0, {{"SUID", "file"}, {"suid1", "file"}}},
      {"setuid and setgid ZIP file", "PKUNZIP", "B0000007.ZIP",
       [](const fs::path&) {
         return ZipArchive({{.name = "suid", .data = "#!/bin/sh\n", .made_by = kMadeByUnix,
                             .attributes = kSetIdMode << 16}});
       },
       0, {{"suid", "file"}}},
      {"LZH members climbing out or from the root", "LHARC", "B0000008.LZH",
       [](const fs::path&) {
         return LzhArchive({{.name = "..\\..\\UP.TXT", .data = "up"},
                            {.name = "\\ROOT.TXT", .data = "root"},
                            {.name = "SUB\\..\\..\\DOWN.TXT", .data = "down", .level = 1}});
       },
       0, {{"up.txt", "file"}, {"root.txt", "file"}, {"sub", "folder"}, {"sub/down.txt", "file"}}},
      {"ZIP members climbing out or from the root", "PKUNZIP", "B0000009.ZIP",
       [](const fs::path&) {
         return ZipArchive({{.name = "../../UP.TXT", .data = "up"},
                            {.name = "..\\..\\UP2.TXT", .data = "up"},
                            {.name = "/ABS.TXT", .data = "abs"}});
       },
       0, {{"up.txt", "file"}, {"up2.txt", "file"}, {"abs.txt", "file"}}},
      {"LZH member below a link already in the target", "LHARC", "B0000010.LZH",
       [](const fs::path&) { return LzhArchive({{.name = "SOFT\\EVIL.TXT", .data = "x"}}); }, 3,
       {{"soft", "link"}}, link_to_outside("soft")},
      {"ZIP member below a link already in the target", "PKUNZIP", "B0000011.ZIP",
       [](const fs::path&) { return ZipArchive({{.name = "SOFT\\EVIL.TXT", .data = "x"}}); }, 3,
       {{"soft", "link"}}, link_to_outside("soft")},
      {"LZH member over a link already in the target: the link is kept", "LHA", "B0000012.LZH",
       [](const fs::path&) { return LzhArchive({{.name = "EVIL.TXT", .data = "x"}}); }, 5,
       {{"evil.txt", "link"}},
       [](const fs::path& target, const fs::path& outside) {
         WriteHostFile(outside / "victim", "keep");
         fs::create_symlink(outside / "victim", target / "evil.txt");
       }},
      {"ZIP member over a link already in the target, overwriting: the link is replaced", "PKUNZIP",
       "B0000013.ZIP", [](const fs::path&) { return ZipArchive({{.name = "EVIL.TXT", .data = "x"}}); }, 0,
       {{"evil.txt", "file"}},
       [](const fs::path& target, const fs::path& outside) {
         WriteHostFile(outside / "victim", "keep");
         fs::create_symlink(outside / "victim", target / "evil.txt");
       },
       {"MIRALOFT_OVERWRITE=1"}},
      {"LZH member where a folder stands in the target", "LHARC", "B0000016.LZH",
       [](const fs::path&) { return LzhArchive({{.name = "EVIL.TXT", .data = "x"}}); }, 3,
       {{"evil.txt", "folder"}, {"evil.txt/keep", "file"}}, folder_in_the_way},
      {"unzip's member where a folder stands in the target", "PKUNZIP", "B0000017.ZIP",
       [](const fs::path&) { return ZipArchive({{.name = "EVIL.TXT", .data = "x", .method = 1}}); }, 3,
       {{"evil.txt", "folder"}, {"evil.txt/keep", "file"}}, folder_in_the_way},
      {"escape sequence in an LZH member name", "LHARC", "B0000014.LZH",
       [](const fs::path&) { return LzhArchive({{.name = "\x1B]0;PWNED\x07.TXT", .data = "x"}}); }, 0,
       {{"%1B]0;pwned%07.txt", "file"}}},
      {"escape sequence in a ZIP member name", "PKUNZIP", "B0000015.ZIP",
       [](const fs::path&) { return ZipArchive({{.name = "\x1B[2J\x1B]0;PWNED\x07.TXT", .data = "x"}}); }, 0,
       {{"%1B[2j%1B]0;pwned%07.txt", "file"}}},
  };
}

TEST(HostileArchiveTest, OnlyFilesAndFoldersInsideTheTarget) {
  const mode_t file_mode = 0666 & ~Umask();
  const mode_t folder_mode = 0777 & ~Umask();
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.label);
    TempDir work;
    const fs::path outside = work.path() / "outside";
    const fs::path target = work.path() / "target";
    fs::create_directories(outside);
    fs::create_directories(target);
    if (s.prepare) s.prepare(target, outside);
    const Entries outside_before = EntriesBelow(outside);
    const fs::path archive = work.path() / "disk" / s.file;
    ASSERT_TRUE(WriteHostFile(archive, s.bytes(outside)));

    const testsupport::ProgramResult run = RunArchiver(s.archiver, {"x", archive.string()}, target, s.env);
    EXPECT_EQ(run.status, s.status) << run.output;
    EXPECT_EQ(EntriesBelow(target), s.entries) << run.output;
    EXPECT_EQ(EntriesBelow(outside), outside_before) << run.output;
    EXPECT_EQ(EntriesBelow(work.path() / "disk").size(), 1u) << "nothing beside the archive";
    EXPECT_EQ(ReadHostFile(outside / "victim"), fs::exists(outside / "victim") ? "keep" : "");
    // Nothing the archive said reaches the terminal: no control character at all.
    for (const char c : run.output) {
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << run.output;
    }
    if (run.status != 0) {
      EXPECT_EQ(run.output.rfind(std::string(s.archiver) + ": " + s.file + ": ", 0), 0u) << run.output;
    }
    for (const auto& [path, kind] : EntriesBelow(target)) {
      if (kind == "link") continue;  // planted by the case
      struct stat sb;
      ASSERT_EQ(::lstat((target / path).c_str(), &sb), 0);
      EXPECT_EQ(sb.st_mode & 07777, kind == "folder" ? folder_mode : file_mode) << path;
    }
  }
}

// Under a file-size limit (ulimit -f, with SIGXFSZ ignored so that a write past it fails
// with EFBIG), each way the extractor writes reports the errno of the write that failed
// ("File too large"), never a guessed one; and a member that inflates to more than its
// headers give is cut off there: it fails as damaged, never as too large.
TEST(HostileArchiveTest, UnderAFileSizeLimitAWriteFailsWithItsOwnReason) {
  const std::string too_large = std::strerror(EFBIG);
  const std::string big(2 << 20, 'x');  // beyond the limit, 1024 blocks of 512 bytes or 1 KiB
  struct Case {
    const char* label;
    const char* archiver;
    const char* file;
    std::string bytes;
    std::string output;
  };
  const Case cases[] = {
      {"ZIP member inflating beyond the size its headers give", "PKUNZIP", "B0000001.ZIP",
       tools::ZipArchive({{.name = "BOMB.TXT", .data = std::string(2 << 20, '\0'), .method = 8, .stated_size = 3}}),
       "PKUNZIP: B0000001.ZIP: bomb.txt is cut short or damaged\nPKUNZIP: B0000001.ZIP: 1 member lost: bomb.txt\n"},
      {"ZIP member deflated here", "PKUNZIP", "B0000002.ZIP",
       tools::ZipArchive({{.name = "BIG.TXT", .data = big, .method = 8}}),
       "PKUNZIP: B0000002.ZIP: big.txt: " + too_large + "\n"},
      {"ZIP member stored here", "PKUNZIP", "B0000003.ZIP", tools::ZipArchive({{.name = "BIG.TXT", .data = big}}),
       "PKUNZIP: B0000003.ZIP: big.txt: " + too_large + "\n"},
      {"ZIP member for unzip: the staged copy", "PKUNZIP", "B0000004.ZIP",
       tools::ZipArchive({{.name = "BIG.TXT", .data = big, .method = 1}}),
       "PKUNZIP: B0000004.ZIP: the staging folder: " + too_large + "\n"},
      {"LZH member", "LHARC", "B0000005.LZH", tools::LzhArchive({{.name = "BIG.TXT", .data = big}}),
       "LHARC: B0000005.LZH: big.txt: " + too_large + "\n"},
      {"ARC member: the staged copy", "PKUNPAK", "B0000006.ARC", extractortest::StoredArc({{.name = "BIG.TXT", .data = big}}),
       "PKUNPAK: B0000006.ARC: the staging folder: " + too_large + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir work;
    const fs::path archive = work.path() / c.file;
    ASSERT_TRUE(WriteHostFile(archive, c.bytes));
    const fs::path target = work.path() / "target";
    fs::create_directories(target);
    const testsupport::ProgramResult run =
        testsupport::RunProgram({"/bin/sh", "-c", "trap '' XFSZ && ulimit -f 1024 && exec \"$0\" x \"$1\"",
                                 (extractortest::kArchivers / c.archiver).string(), archive.string()},
                                target);
    EXPECT_EQ(run.status, c.output.find(too_large) != std::string::npos ? 4 : 2) << run.output;
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.output.find(std::strerror(ENOSPC)), std::string::npos);
    EXPECT_TRUE(EntriesBelow(target).empty()) << "no member, temporary file or staging folder left";
  }
}

}  // namespace

namespace {

// A ZIP of ten members whose central entries all point at the first one's bytes: each
// would unpack its 1 MiB again.
std::string OverlappingZip() {
  const std::string zeros(1 << 20, '\0');
  std::vector<tools::ZipMember> members;
  for (int i = 0; i < 10; ++i)
    members.push_back({.name = "M" + std::to_string(i) + ".TXT", .data = zeros, .method = 8});
  std::string zip = tools::ZipArchive(members);
  const size_t end = zip.size() - 22;  // no comment
  size_t at = host::Le32(zip, end + 16);
  for (int i = 0; i < 10; ++i) {
    for (int b = 0; b < 4; ++b) zip[at + 42 + b] = '\0';  // the local header's offset
    at += 46 + host::Le16(zip, at + 28) + host::Le16(zip, at + 30) + host::Le16(zip, at + 32);
  }
  return zip;
}

// A ZIP of about 1 MiB whose members claim at least 100 GB, and more than the whole
// file system of folder holds.
std::string ClaimingMoreThanFits(const fs::path& folder) {
  constexpr uint64_t kClaim = 4'000'000'000;  // each member's stated size
  struct statvfs vfs;
  const uint64_t whole = ::statvfs(folder.c_str(), &vfs) == 0 ? uint64_t{vfs.f_blocks} * vfs.f_frsize : 0;
  const uint64_t count = std::max<uint64_t>(25, whole / kClaim + 1);
  std::vector<tools::ZipMember> members;
  for (uint64_t i = 0; i < count; ++i) {
    members.push_back({.name = "BIG" + std::to_string(i) + ".TXT",
                       .data = std::string(std::max<uint64_t>(1, (1 << 20) / count), 'x'),
                       .stated_size = static_cast<uint32_t>(kClaim)});
  }
  return tools::ZipArchive(members);
}

}  // namespace

// What a ZIP's own headers say is checked before anything is written: members whose
// bytes overlap (as unzip refuses them) and members claiming more than the target has
// free leave the target as it was; a member that inflates past its stated size already
// fails as damaged (above).
TEST(HostileArchiveTest, ZipClaimsAreCheckedBeforeAnythingIsWritten) {
  TempDir work;
  const fs::path target = work.path() / "target";
  fs::create_directories(target);
  struct Case {
    const char* label;
    const char* file;
    std::string bytes;
    int status;
    std::string output_start;
  };
  const Case cases[] = {
      {"ten central entries all pointing at one member", "B0000001.ZIP", OverlappingZip(), 2,
       "PKUNZIP: B0000001.ZIP: members overlap each other or the central directory\n"},
      {"1 MiB claiming more than the file system", "B0000002.ZIP", ClaimingMoreThanFits(target), 4,
       "PKUNZIP: B0000002.ZIP: not enough space in the target: the members need "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path archive = work.path() / c.file;
    ASSERT_TRUE(WriteHostFile(archive, c.bytes));
    const testsupport::ProgramResult run = RunArchiver("PKUNZIP", {"x", archive.string()}, target);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_EQ(run.output.substr(0, c.output_start.size()), c.output_start);
    EXPECT_TRUE(EntriesBelow(target).empty()) << "nothing written";
  }
}
