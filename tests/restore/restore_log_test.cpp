// The restore log is written only to a regular file of the user's in a state folder
// that is the user's alone; anything else in its place is left as it is, the restore
// runs to its end without a log, and the summary says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "restore/full_restore.h"
#include "restore/restore_fixture.h"
#include "restore/restore_log.h"
#include "support/file_tree.h"
#include "support/index_line.h"
#include "support/stdout_capture.h"

namespace {

namespace fs = std::filesystem;
using restore_test::Key;
using testsupport::IndexLine;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

constexpr uid_t kOtherUser = 65534;

// The state folder, the log in it, and a file of the user's outside it.
struct Places {
  std::string folder, log, elsewhere;
};

struct LogCase {
  const char* name;
  std::function<bool(const Places&)> arrange;  // false: the case cannot be made here
  const char* reason;                          // nullptr: the log is written
  std::function<void(const Places&)> check;    // what is in the log's place afterwards
};

bool Chown(const std::string& path) { return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0; }

const LogCase kLogCases[] = {
    {"AFileOfTheUsers", [](const Places&) { return true; }, nullptr,
     [](const Places& p) {
       const std::string log = ReadHostFile(p.log);
       EXPECT_NE(log.find("restored  A:\\D1\\ (B0000001.LZH)\nrestored  A:\\D2\\ (B0000002.LZH)\n"), std::string::npos)
           << log;
     }},
    // Opened without waiting for a reader: the restore is not held up.
    {"AFifo", [](const Places& p) { return ::mkfifo(p.log.c_str(), 0600) == 0; }, "it is no regular file",
     [](const Places& p) { EXPECT_EQ(fs::status(p.log).type(), fs::file_type::fifo); }},
    {"AFileOfAnotherUser", [](const Places& p) { return WriteHostFile(p.log, "theirs\n") && Chown(p.log); },
     "it belongs to uid 65534", [](const Places& p) { EXPECT_EQ(ReadHostFile(p.log), "theirs\n"); }},
    {"ASymbolicLink",
     [](const Places& p) {
       return WriteHostFile(p.elsewhere, "mine\n") && ::symlink(p.elsewhere.c_str(), p.log.c_str()) == 0;
     },
     "it is a symbolic link", [](const Places& p) { EXPECT_EQ(ReadHostFile(p.elsewhere), "mine\n"); }},
    {"AFolderWritableByOthers", [](const Places& p) { return ::chmod(p.folder.c_str(), 0777) == 0; },
     "its folder is writable by others", [](const Places& p) { EXPECT_FALSE(fs::exists(p.log)); }},
    {"AFolderOfAnotherUser", [](const Places& p) { return Chown(p.folder); }, "its folder belongs to uid 65534",
     [](const Places& p) { EXPECT_FALSE(fs::exists(p.log)); }},
    {"AFolderThatIsASymbolicLink",
     [](const Places& p) {
       fs::create_directories(p.elsewhere + ".d");
       fs::remove(p.folder);
       return ::symlink((p.elsewhere + ".d").c_str(), p.folder.c_str()) == 0;
     },
     "its folder is a symbolic link", [](const Places& p) { EXPECT_TRUE(fs::is_empty(p.elsewhere + ".d")); }},
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class RestoreLogTest : public restore_test::RestoreTest, public testing::WithParamInterface<LogCase> {};

TEST_P(RestoreLogTest, WhatStandsInTheLogsPlace) {
  const LogCase& c = GetParam();
  const Places places{sb.root() + "/state/miraloft", sb.root() + "/state/miraloft/restore.log",
                      sb.root() + "/elsewhere"};
  fs::create_directories(sb.root() + "/state");
  ASSERT_EQ(::mkdir(places.folder.c_str(), 0700), 0);
  if (!c.arrange(places)) {
    if (errno == EPERM) GTEST_SKIP() << "giving a file to another user needs root";
    FAIL() << "cannot arrange " << c.name << ": " << std::strerror(errno);
  }

  std::string index = "KESTOVAN INDEX\r\n";
  for (const char* n : {"1", "2"}) {
    const std::string archive = std::string("B000000") + n + ".LZH";
    index += IndexLine(archive, std::string("C:\\D") + n);
    sb.WriteFile('B', archive, "archive");
  }
  sb.WriteFile('B', "INDEX001.TXT", index);
  keys.PushKey(Key::kEscape);  // at the prompt for the next disk: the normal end
  testsupport::StdoutCapture capture;
  ASSERT_TRUE(RunScripted([] { FullRestore(); }));
  PrintRestoreSummary();
  const std::string summary = capture.Text();

  EXPECT_EQ(Runs().size(), 2u);
  EXPECT_EQ(RestoreRun.Restored, 2);
  EXPECT_NE(summary.find("miraloft: 2 restored, 0 failed, 0 skipped\n"), std::string::npos) << summary;
  if (c.reason) {
    const std::string said = "the restore log could not be written: " + places.log + " (" + c.reason + ")\n";
    EXPECT_NE(summary.find(said), std::string::npos) << summary;
    EXPECT_EQ(summary.find("could not be written"), summary.rfind("could not be written")) << "said once";
  } else {
    EXPECT_NE(summary.find("restore log: " + places.log + "\n"), std::string::npos) << summary;
  }
  c.check(places);
}

// The log is held open from line to line; what is done to its place in mid-run is seen
// at the next line: a folder removed is made again, a file moved away is not written
// on, a link put in its place is refused as at the start.
using RestoreLogHeldTest = restore_test::RestoreTest;

TEST_F(RestoreLogHeldTest, ChangedInMidRun) {
  const std::string folder = sb.root() + "/state/miraloft", log = folder + "/restore.log";
  const auto record = [](const char* target) {
    const std::string entry = std::string("B0000001.LZH ") + target;
    RecordDirectory(entry.c_str(), DirectoryOutcome::kRestored, nullptr);
  };
  record("A:\\D1\\");
  ASSERT_TRUE(fs::exists(log));
  fs::remove_all(sb.root() + "/state");
  record("A:\\D2\\");
  EXPECT_EQ(ReadHostFile(log), "restored  A:\\D2\\ (B0000001.LZH)\n");

  fs::rename(log, log + ".1");
  record("A:\\D3\\");
  EXPECT_EQ(ReadHostFile(log + ".1"), "restored  A:\\D2\\ (B0000001.LZH)\n");
  EXPECT_EQ(ReadHostFile(log), "restored  A:\\D3\\ (B0000001.LZH)\n");

  ASSERT_TRUE(WriteHostFile(sb.root() + "/elsewhere", "mine\n"));
  fs::remove(log);
  fs::create_symlink(sb.root() + "/elsewhere", log);
  record("A:\\D4\\");
  EXPECT_EQ(ReadHostFile(sb.root() + "/elsewhere"), "mine\n");
  testsupport::StdoutCapture capture;
  PrintRestoreSummary();
  EXPECT_NE(capture.Text().find("could not be written: " + log + " (it is a symbolic link)"), std::string::npos)
      << capture.Text();
}

INSTANTIATE_TEST_SUITE_P(Places, RestoreLogTest, testing::ValuesIn(kLogCases),
                         [](const testing::TestParamInfo<LogCase>& p) { return std::string(p.param.name); });

}  // namespace
