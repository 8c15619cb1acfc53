// Fuzz target for the extractor: the first byte picks the archiver (LHARC, PKUNZIP or
// PKUNPAK), the rest is the archive, extracted into an empty target folder in process,
// then listed and tested through its reader's interface. The outside decoders are not
// found (an empty PATH), so what runs is ours: the headers, the names, the decoders of
// our own and the writing. Whatever the bytes, the target holds only regular files and
// folders afterwards, none with a mode bit beyond the umask's, nothing is written beside
// it nor by the test, a failure comes with its reason, and an archive that extracts
// also lists and tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "command_line.h"
#include "extract.h"
#include "sinks.h"
#include "support/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

void CheckTarget(const std::string& target) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(target, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat sb;
    if (::lstat(it->path().c_str(), &sb) != 0) fuzzing::Fail("an entry vanished", it->path().string());
    if (!S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode)) fuzzing::Fail("not a file or folder", it->path().string());
    const mode_t allowed = S_ISDIR(sb.st_mode) ? 0755 : 0644;
    if ((sb.st_mode & 07777 & ~allowed) != 0) fuzzing::Fail("a mode beyond the umask's", it->path().string());
  }
}

void FailWithoutReason(const extractor::Result& r, const char* what) {
  if (!r.ok() && r.reason.empty()) fuzzing::Fail(what);
}

// The archive of argv listed, and tested with an empty folder as the current folder,
// which it leaves empty; both succeed when the extraction did.
void ListAndTest(const std::vector<std::string>& argv, const std::string& folder, bool extracted) {
  extractor::Request request;
  if (!extractor::ProgramForName(argv[0], request.program, request.reader)) fuzzing::Fail("no reader", argv[0]);
  FailWithoutReason(extractor::ParseCommandLine(std::span(argv).subspan(1), request), "a command line refused");
  extractor::ArchiveFile archive;
  const extractor::Result opened = extractor::OpenArchive(request.archive, *request.reader, archive);
  FailWithoutReason(opened, "an archive refused without its reason");
  if (!opened.ok()) {
    if (extracted) fuzzing::Fail("extracted, yet not recognised");
    return;
  }
  std::vector<extractor::MemberInfo> listed;
  extractor::Notes notes;
  const extractor::Result list = request.reader->List(archive, request, listed, notes);
  FailWithoutReason(list, "a listing failed without its reason");
  if (extracted && !list.ok()) fuzzing::Fail("extracted, yet not listed", list.reason);
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder);
  static const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::chdir(folder.c_str()) != 0) fuzzing::Fail("cannot enter the test's folder");
  extractor::TestSink sink;
  const extractor::Result test = request.reader->Decode(archive, request, sink, notes);
  if (::fchdir(back) != 0) fuzzing::Fail("cannot leave the test's folder");
  FailWithoutReason(test, "a test failed without its reason");
  if (extracted && !test.ok()) fuzzing::Fail("extracted, yet not tested", test.reason);
  if (extracted && sink.status() != extractor::kOk) fuzzing::Fail("extracted, yet a member failed its test");
  if (!fs::is_empty(folder, error)) fuzzing::Fail("the test wrote something");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kArchivers[][2] = {
      {"LHARC", "B0000001.LZH"}, {"PKUNZIP", "B0000001.ZIP"}, {"PKUNPAK", "B0000001.ARC"}};
  const auto& [name, file] = kArchivers[data[0] % 3];
  const fuzzing::Sandbox& sandbox = fuzzing::FreshStart();
  ::setenv("PATH", (sandbox.root + "/no-tools").c_str(), 1);
  ::umask(022);
  static const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string target = sandbox.root + "/target", archive = sandbox.outside() + "/" + file;
  std::error_code error;
  fs::remove_all(target, error);
  fs::create_directories(target);
  fs::create_directories(sandbox.outside());
  fuzzing::WriteHostFile(archive, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (::chdir(target.c_str()) != 0) fuzzing::Fail("cannot enter the target");
  const std::vector<std::string> argv = {name, "x", archive};
  const extractor::RunResult result = extractor::Extract(argv);
  if (::fchdir(back) != 0) fuzzing::Fail("cannot leave the target");
  if (result.status != extractor::kOk && result.messages.empty()) fuzzing::Fail("a failure without its reason");
  CheckTarget(target);
  ListAndTest(argv, sandbox.root + "/tested", result.status == extractor::kOk);
  // Nothing beside the archive: the extraction stayed in its target.
  for (const auto& entry : fs::directory_iterator(sandbox.outside(), error)) {
    if (entry.path() != archive) fuzzing::Fail("written outside the target", entry.path().string());
  }
  fs::remove(archive, error);
  return 0;
}
