// The readers through their one interface (archive_reader.h): the registry and the
// archivers that choose a reader, and each reader's recognising, listing and testing
// (extracting is what every other test of the extractor runs).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "archive_reader.h"
#include "command_line.h"
#include "common/lzh_writer.h"
#include "common/zip_writer.h"
#include "extractor_fixture.h"
#include "sinks.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace extractor {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in MemberInfo's
// own namespace. It words the failures of the list comparison below, for example {sub, 0, -lhd-,
// folder, 1980-01-01 00:00:00}.
void PrintTo(const MemberInfo& m, std::ostream* out) {
  *out << "{" << m.name << ", " << m.size << ", " << m.method << (m.folder ? ", folder, " : ", ") << m.stamp << "}";
}

}  // namespace extractor

namespace {

namespace fs = std::filesystem;
using extractor::ArchiveFile;
using extractor::ArchiveReader;
using extractor::MemberInfo;
using extractor::Notes;
using extractor::Request;
using extractor::Result;
using testsupport::TempDir;
using testsupport::WriteHostFile;

// The format must be the name of a registered reader. The check is an EXPECT because ASSERT
// returns without a value and so compiles only in a void function.
const ArchiveReader& Reader(const char* format) {
  const ArchiveReader* reader = extractor::ReaderNamed(format);
  EXPECT_NE(reader, nullptr) << format;
  return *reader;
}

// The request of `ARCHIVER x archive patterns...`.
Request RequestFor(const char* archiver, const fs::path& archive, const std::vector<std::string>& patterns = {}) {
  Request request;
  // The name of the archiver settles the program and the reader; ParseCommandLine then fills the
  // same request from the words after it, so both calls work on one object.
  EXPECT_TRUE(extractor::ProgramForName(archiver, request.program, request.reader)) << archiver;
  // The command is x even for the tests that list or check: they call List or Decode themselves
  // and take only the archive and the patterns from the request.
  std::vector<std::string> words = {"x", archive.string()};
  words.insert(words.end(), patterns.begin(), patterns.end());
  const Result r = extractor::ParseCommandLine(words, request);
  EXPECT_TRUE(r.ok()) << r.reason;
  return request;
}

// Runs what with folder as the current folder.
void InFolder(const fs::path& folder, const std::function<void()>& what) {
  // The current folder belongs to the whole process, so a descriptor of the old one is kept for
  // the way back. O_CLOEXEC keeps it out of the outside decoders that what may start.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(back, 0);
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  what();
  // An EXPECT, so that the descriptor is closed even when the return fails.
  EXPECT_EQ(::fchdir(back), 0);
  ::close(back);
}

// An LZH with a folder, a member in it and one of level 1; a ZIP with a folder and a
// member of each kind of method, ours and unzip's: the members hold text.
std::string LzhWithAFolder(const std::string& text) {
  // Members given no method are stored, which the list test sees as -lh0-; the folder has a method
  // of its own, -lhd-, and no data.
  return tools::LzhArchive({{.name = "SUB\\", .data = "", .method = "-lhd-"},
                            {.name = "SUB\\A.TXT", .data = text},
                            {.name = "B.TXT", .data = text, .level = 1}});
}
std::string ZipOfEveryKind(const std::string& text) {
  std::vector<tools::ZipMember> members = {{.name = "SUB/", .data = "", .attributes = 0x10},
                                           {.name = "SUB/M0.TXT", .data = text}};
  // The list test expects these as shrunk, reduced (factor 2), imploded and deflated. With the
  // folder and the stored M0.TXT the archive has six entries, M1.TXT to M8.TXT being named after
  // their method.
  for (const unsigned method : {1, 3, 6, 8}) {
    members.push_back({.name = "M" + std::to_string(method) + ".TXT", .data = text, .method = method});
  }
  return tools::ZipArchive(members);
}

TEST(ReadersTest, EachArchiverChoosesTheReaderOfItsFormat) {
  const std::pair<const char*, const char*> archivers[] = {
      {"LHARC", "LZH"},   {"LARC", "LZH"},    {"LHA", "LZH"},
      {"PKUNPAK", "ARC"}, {"PKUNZIP", "ZIP"}, {"/srv/bin/pkunzip.exe", "ZIP"},
      {"Lha.Com", "LZH"},
  };
  for (const auto& [archiver, format] : archivers) {
    std::string program;
    const ArchiveReader* reader = nullptr;
    ASSERT_TRUE(extractor::ProgramForName(archiver, program, reader)) << archiver;
    ASSERT_NE(reader, nullptr);
    // The names are C strings: STREQ compares their text, where EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ(reader->name, format) << archiver;
  }
  std::string program;
  const ArchiveReader* reader = nullptr;
  EXPECT_FALSE(extractor::ProgramForName("PKZIP", program, reader));
  EXPECT_EQ(extractor::ArchiverNames(), "LHARC, LARC, LHA, PKUNPAK or PKUNZIP");
  // Every registered reader is found by its name, and is whole.
  ASSERT_EQ(extractor::Readers().size(), 3u);
  for (const ArchiveReader* r : extractor::Readers()) {
    // Compares pointers on purpose: the lookup must give the registered object itself, which also
    // shows that no two readers share a name.
    EXPECT_EQ(extractor::ReaderNamed(r->name), r);
    EXPECT_TRUE(r->Recognise && r->List && r->Decode) << r->name;
  }
}

// The format serves twice, as the extension of the sample's file and as the name of the one reader
// that must accept it.
struct Sample {
  const char* format;
  const char* archiver;
  std::string bytes;
};

std::vector<Sample> Samples() {
  return {
      {"LZH", "LHARC", tools::LzhArchive({{.name = "A.TXT", .data = "a"}})},
      {"ZIP", "PKUNZIP", tools::ZipArchive({{.name = "A.TXT", .data = "a"}})},
      {"ARC", "PKUNPAK", extractortest::StoredArc({{.name = "A.TXT", .data = "a"}})},
  };
}

// Each reader recognises its own format, none of the others', and an empty file for
// none; OpenArchive then fails with the reader's own reason.
TEST(ReadersTest, EachReaderRecognisesItsOwnFormatOnly) {
  TempDir work;
  std::vector<Sample> samples = Samples();
  // No reader is called none, so the empty file takes the refusal branch below with each of them:
  // of the twelve openings, three succeed.
  samples.push_back({"none", "", ""});
  for (const Sample& sample : samples) {
    const fs::path path = work.path() / (std::string("sample.") + sample.format);
    ASSERT_TRUE(WriteHostFile(path, sample.bytes));
    for (const ArchiveReader* reader : extractor::Readers()) {
      SCOPED_TRACE(std::string(reader->name) + " reading " + sample.format);
      ArchiveFile archive;
      const Result r = extractor::OpenArchive(path.string(), *reader, archive);
      // One side is made a std::string so that the text is compared, not two pointers.
      if (sample.format == std::string(reader->name)) {
        EXPECT_TRUE(r.ok()) << r.reason;
      } else {
        EXPECT_EQ(r.status, extractor::kDamaged);
        EXPECT_EQ(r.reason, reader->not_recognised);
      }
    }
  }
  ArchiveFile archive;
  // A file that is not there is told apart from one with the wrong contents: the status is kUsage,
  // not kDamaged, and the reason is the system's text instead of the reader's not_recognised.
  const Result missing = extractor::OpenArchive((work.path() / "none.zip").string(), Reader("ZIP"), archive);
  EXPECT_EQ(missing.status, extractor::kUsage);
  EXPECT_EQ(missing.reason, "No such file or directory");
}

// List gives the selected members in the order of the archive: the restored name, the
// unpacked size, the method, as the format names it, and the stored date.
TEST(ReadersTest, ListGivesEachSelectedMemberWithItsSizeAndMethod) {
  const std::string text(3000, 'x');
  const std::string kStamp = "1980-01-01 00:00:00";  // the writers' date
  struct Case {
    const char* format;
    const char* archiver;
    std::string bytes;
    std::vector<std::string> patterns;
    std::vector<MemberInfo> listed;
  };
  // Patterns are matched without regard to case and with DOS separators, while the names listed
  // are host names: SUB\* selects sub/a.txt and leaves out b.txt, and b.txt selects the member
  // stored as B.TXT.
  const Case cases[] = {
      {"LZH",
       "LHA",
       LzhWithAFolder(text),
       {},
       {{"sub", 0, "-lhd-", true, kStamp},
        {"sub/a.txt", 3000, "-lh0-", false, kStamp},
        {"b.txt", 3000, "-lh0-", false, kStamp}}},
      {"LZH",
       "LHARC",
       tools::LzhArchive({{.name = "SUB\\A.TXT", .data = text}, {.name = "B.TXT", .data = "b"}}),
       {"SUB\\*"},
       {{"sub/a.txt", 3000, "-lh0-", false, kStamp}}},
      {"ZIP",
       "PKUNZIP",
       ZipOfEveryKind(text),
       {},
       {{"sub", 0, "stored", true, kStamp},
        {"sub/m0.txt", 3000, "stored", false, kStamp},
        {"m1.txt", 3000, "shrunk", false, kStamp},
        {"m3.txt", 3000, "reduced (factor 2)", false, kStamp},
        {"m6.txt", 3000, "imploded", false, kStamp},
        {"m8.txt", 3000, "deflated", false, kStamp}}},
      {"ARC",
       "PKUNPAK",
       extractortest::StoredArc({{.name = "A.TXT", .data = text}, {.name = "B.TXT", .data = "b"}}),
       {"b.txt"},
       {{"b.txt", 1, "stored", false, kStamp}}},
  };
  TempDir work;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archiver) + " " + testing::PrintToString(c.patterns));
    const fs::path path = work.path() / (std::string("B0000001.") + c.format);
    ASSERT_TRUE(WriteHostFile(path, c.bytes));
    const Request request = RequestFor(c.archiver, path, c.patterns);
    // Stops here if the archiver chose another reader, since the expected methods are worded as
    // this format names them.
    ASSERT_STREQ(request.reader->name, c.format);
    ArchiveFile archive;
    ASSERT_TRUE(extractor::OpenArchive(request.archive, *request.reader, archive).ok());
    std::vector<MemberInfo> listed;
    Notes notes;
    const Result r = request.reader->List(archive, request, listed, notes);
    EXPECT_TRUE(r.ok()) << r.reason;
    // Compares whole vectors, so a wrong order, a missing member or one too many fails as a wrong
    // field does.
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(notes.empty());
  }
}

// Decoding into the test sink checks each selected member, ours and the outside
// decoders' alike, writing nothing anywhere: a whole archive passes, a member whose
// data does not match its CRC fails with the reason an extraction gives.
TEST(ReadersTest, TestChecksEveryMemberAndWritesNothing) {
  const std::string text = "PC-9801 MS-DOS\r\n";
  struct Case {
    const char* label;
    const char* archiver;
    std::string bytes;
    std::vector<std::string> patterns;
    std::string reason;  // empty for none; else how it begins
  };
  // In the bad CRC cases A.TXT is whole and comes first, so the failure must stay with B.TXT. The
  // start of the reason tells who decoded: "CRC error in" comes from our decoders, "unzip:" and
  // "nomarch:" from the outside ones. A bad member that is not selected must not count.
  const Case cases[] = {
      {"LZH whole", "LHARC", LzhWithAFolder(text), {}, ""},
      {"LZH bad CRC",
       "LHA",
       tools::LzhArchive({{.name = "A.TXT", .data = text}, {.name = "B.TXT", .data = text, .bad_crc = true}}),
       {},
       "CRC error in b.txt"},
      {"LZH bad CRC, not selected",
       "LHA",
       tools::LzhArchive({{.name = "A.TXT", .data = text}, {.name = "B.TXT", .data = text, .bad_crc = true}}),
       {"A.TXT"},
       ""},
      {"ZIP whole, every method", "PKUNZIP", ZipOfEveryKind(text), {}, ""},
      {"ZIP bad CRC, deflated here",
       "PKUNZIP",
       tools::ZipArchive({{.name = "A.TXT", .data = text, .method = 8},
                          {.name = "B.TXT", .data = text, .bad_crc = true, .method = 8}}),
       {},
       "CRC error in b.txt"},
      {"ZIP bad CRC, shrunk for unzip",
       "PKUNZIP",
       tools::ZipArchive({{.name = "A.TXT", .data = text, .method = 1},
                          {.name = "B.TXT", .data = text, .bad_crc = true, .method = 1}}),
       {},
       "unzip: b.txt bad CRC"},
      {"ARC whole",
       "PKUNPAK",
       extractortest::StoredArc({{.name = "A.TXT", .data = text}, {.name = "B.TXT", .data = text}}),
       {},
       ""},
      {"ARC bad CRC",
       "PKUNPAK",
       extractortest::StoredArc({{.name = "A.TXT", .data = text}, {.name = "B.TXT", .data = text, .bad_crc = true}}),
       {},
       "nomarch: b.txt "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, so that the two checks for stray files at the end see only what
    // this case left.
    TempDir work;
    // The extension .DAT names no format: the reader comes from the archiver alone. The archive
    // gets a folder to itself so that anything written beside it can be counted.
    const fs::path path = work.path() / "disk" / "B0000001.DAT";
    ASSERT_TRUE(WriteHostFile(path, c.bytes));
    const fs::path current = work.path() / "current";
    fs::create_directories(current);
    const Request request = RequestFor(c.archiver, path, c.patterns);
    ArchiveFile archive;
    ASSERT_TRUE(extractor::OpenArchive(request.archive, *request.reader, archive).ok());
    Notes notes;
    Result r;
    extractor::TestSink sink;
    // InFolder takes a function that returns nothing, so the result leaves through the captured r.
    InFolder(current, [&] { r = request.reader->Decode(archive, request, sink, notes); });
    // A damaged member does not make Decode itself fail: r stays ok in each case, and the damage
    // shows in the sink's status and lines.
    EXPECT_TRUE(r.ok()) << r.reason;
    const std::vector<std::string> lines = sink.Lines();
    if (c.reason.empty()) {
      EXPECT_EQ(sink.status(), extractor::kOk) << testing::PrintToString(lines);
    } else {
      EXPECT_EQ(sink.status(), extractor::kDamaged);
      // An ASSERT, because the next checks index both lines.
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0], "OK\ta.txt");
      // rfind with position 0 can match only at the start of the line, so this is a test for a
      // prefix; whatever follows, such as the rest of nomarch's wording, is left open.
      EXPECT_EQ(lines[1].rfind("FAILED\tb.txt\t" + c.reason, 0), 0u) << lines[1];
    }
    EXPECT_TRUE(fs::is_empty(current)) << "nothing written in the current folder";
    // The distance from the first entry to the end iterator is the number of entries in the
    // archive's folder; 1 is the archive itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "nothing beside the archive";
  }
}

}  // namespace
