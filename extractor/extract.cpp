#include "extract.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "archive_reader.h"
#include "command_line.h"
#include "names.h"
#include "safe_writer.h"
#include "sinks.h"

namespace extractor {

namespace {

// The environment's word from the program that runs the extractor: files of other
// contents in the target are replaced (MIRALOFT_OVERWRITE=1).
bool OverwriteAsked() {
  const char* value = std::getenv("MIRALOFT_OVERWRITE");
  return value != nullptr && std::string_view(value) == "1";
}

// Appends the paths of the kept files, a UTF-8 line each, to the file that
// MIRALOFT_KEPT_LIST names (made, mode 0600, when missing), so that the program that
// runs the extractor learns them; nothing when it names none.
Result AppendKeptList(const std::vector<std::string>& kept) {
  const char* path = std::getenv("MIRALOFT_KEPT_LIST");
  if (path == nullptr || *path == '\0' || kept.empty()) return {};
  const std::string what = "the list of kept files " + HostText(path);
  Fd list(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!list) return WriteFailed(what, errno);
  std::string lines;
  for (const std::string& file : kept) lines += file + "\n";
  if (const int error = WriteAll(list.get(), lines); error != 0) return WriteFailed(what, error);
  if (::close(list.release()) != 0) return WriteFailed(what, errno);
  return {};
}

// What a command's run gives besides its failure.
struct Outcome {
  Notes notes;
  std::vector<std::string> lines;  // for standard output
  Status status = kOk;             // when nothing failed
};

// The last line of a run that lost members: "1 member lost: doc/b.txt", "2 members
// lost: a.txt, doc/b.txt".
std::string LostSummary(const std::vector<ExtractSink::Lost>& lost) {
  std::string line = std::to_string(lost.size()) + (lost.size() == 1 ? " member lost: " : " members lost: ");
  for (size_t i = 0; i < lost.size(); ++i) line += (i == 0 ? "" : ", ") + lost[i].shown;
  return line;
}

Result RunExtract(const Request& request, Outcome& outcome) {
  TargetFolder target(OverwriteAsked());
  Result r;
  if (!target.valid()) {
    r = Fail(kWriteFailed, "the current folder cannot be opened: " + ErrnoText(target.error()));
  } else {
    ArchiveFile archive;
    r = OpenArchive(request.archive, *request.reader, archive);
    ExtractSink sink(target);
    if (r.ok()) r = request.reader->Decode(archive, request, sink, outcome.notes);
    // Each member lost gets its line; the last line names them all, as the program
    // that runs the extractor takes its reason from it.
    std::vector<ExtractSink::Lost> lost = sink.lost();
    // In the order of the archive: a ZIP's members for unzip are decoded before the rest.
    std::stable_sort(lost.begin(), lost.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const ExtractSink::Lost& member : lost) outcome.notes.push_back(member.reason);
    if (r.ok() && !lost.empty()) r = Fail(kDamaged, LostSummary(lost));
  }
  for (const std::string& file : target.kept_files())
    outcome.notes.push_back(file + ": kept, a different file is there");
  if (Result listed = AppendKeptList(target.kept_files()); !listed.ok() && r.ok()) r = listed;
  if (r.ok() && !target.kept_files().empty()) outcome.status = kKept;
  return r;
}

Result RunList(const Request& request, Outcome& outcome) {
  ArchiveFile archive;
  std::vector<MemberInfo> members;
  if (Result r = OpenArchive(request.archive, *request.reader, archive); !r.ok()) return r;
  if (Result r = request.reader->List(archive, request, members, outcome.notes); !r.ok()) return r;
  for (const MemberInfo& m : members) {
    const std::string path = m.folder ? (m.name.empty() ? std::string(".") : m.name) + "/" : m.name;
    outcome.lines.push_back(std::to_string(m.size) + "\t" + m.stamp + "\t" + Printable(m.method) + "\t" + path);
  }
  return {};
}

// t and d: the archive decoded into sink, which reports each member.
Result RunReporting(const Request& request, ReportingSink& sink, Outcome& outcome) {
  ArchiveFile archive;
  if (Result r = OpenArchive(request.archive, *request.reader, archive); !r.ok()) return r;
  const Result r = request.reader->Decode(archive, request, sink, outcome.notes);
  outcome.lines = sink.Lines();
  outcome.status = sink.status();
  return r;
}

Result RunTest(const Request& request, Outcome& outcome) {
  TestSink sink;
  return RunReporting(request, sink, outcome);
}

Result RunDryRun(const Request& request, Outcome& outcome) {
  DryRunSink sink(OverwriteAsked());
  if (!sink.valid()) return Fail(kWriteFailed, "the current folder cannot be opened: " + ErrnoText(sink.error()));
  return RunReporting(request, sink, outcome);
}

// What each command runs.
struct CommandRun {
  Command command;
  Result (*run)(const Request& request, Outcome& outcome);
};
constexpr CommandRun kRuns[] = {
    {Command::kExtract, RunExtract},
    {Command::kList, RunList},
    {Command::kTest, RunTest},
    {Command::kDryRun, RunDryRun},
};

}  // namespace

RunResult Extract(std::span<const std::string> argv) {
  RunResult run;
  Request request;
  if (argv.empty() || !ProgramForName(argv[0], request.program, request.reader)) {
    const std::string name = argv.empty() ? std::string("extractor") : HostText(argv[0]);
    run.status = kUsage;
    run.messages.push_back(name + ": run as " + ArchiverNames());
    return run;
  }
  const std::string& program = request.program;
  if (Result r = ParseCommandLine(argv.subspan(1), request); !r.ok()) {
    run.status = r.status;
    run.messages.push_back(program + ": " + r.reason);
    return run;
  }
  const std::string archive_name = HostText(request.archive.substr(request.archive.rfind('/') + 1));
  Outcome outcome;
  Result r;
  for (const CommandRun& c : kRuns) {
    if (c.command == request.command) r = c.run(request, outcome);
  }
  run.status = outcome.status;
  run.lines = std::move(outcome.lines);
  for (const std::string& note : outcome.notes)
    run.messages.push_back(program + ": " + archive_name + ": " + Printable(note));
  if (!r.ok()) {
    run.status = r.status;
    run.messages.push_back(program + ": " + archive_name + ": " + Printable(r.reason));
  }
  return run;
}

}  // namespace extractor
