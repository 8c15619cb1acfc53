#include "inspect/archive_commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/fd.h"
#include "dos/dos_file.h"
#include "options/archivers.h"
#include "options/options.h"
#include "programs/command.h"
#include "restore/directory_restore.h"

namespace {

constexpr size_t kJoinStep = 1 << 20;

// The DOS path of a piece: its drive and name (the drive puts in the disk holding it).
std::string PiecePath(const SurveyPiece& piece, const SetSurvey& survey) {
  const char drive = piece.Disk >= 0 ? survey.Disks[static_cast<size_t>(piece.Disk)].Drive : 'A';
  return std::string(1, drive) + ":\\" + piece.Name;
}

// Joins the parts of directory into a new file of the private folder; its host path
// into path.
host::Failure JoinParts(const SurveyDirectory& directory, const SetSurvey& survey, std::string& path) {
  host::Fd out;
  if (host::Failure made = dos::MakePrivateFile(directory.Archive, out, path); made.failed()) return made;
  std::vector<char> buffer(kJoinStep);
  for (const SurveyPiece& piece : directory.Pieces) {
    const std::string dos_path = PiecePath(piece, survey);
    const std::string what = "joining the part " + piece.Name;
    dos::FilePtr in(dos::fopen(dos_path.c_str(), "rb"));
    if (!in) return host::SystemFailure(what);
    uint64_t copied = 0;
    for (;;) {
      const size_t n = dos::fread(buffer.data(), 1, buffer.size(), in.get());
      if (n == 0) break;
      if (const int error = host::WriteAll(out.get(), std::string_view(buffer.data(), n)); error != 0)
        return host::MakeFailure(what, error);
      copied += n;
    }
    // A read that fails ends the copy as the end of the file does: the size tells them apart.
    if (copied != piece.Size) return host::MakeFailure(what, EIO);
  }
  return {};
}

std::vector<std::vector<std::string>> SplitLines(const std::string& output) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::vector<std::string> fields;
    size_t f = start;
    for (;;) {
      const size_t tab = output.find('\t', f);
      if (tab == std::string::npos || tab >= end) {
        fields.push_back(output.substr(f, end - f));
        break;
      }
      fields.push_back(output.substr(f, tab - f));
      f = tab + 1;
    }
    lines.push_back(std::move(fields));
    start = end + 1;
  }
  return lines;
}

}  // namespace

host::Failure RunArchiveCommand(const SurveyDirectory& directory, const SetSurvey& survey, char command,
                                const char* folder, ArchiveCommandRun& run) {
  run = {};
  if (!directory.Problem.empty()) return host::MakeFailure(directory.Problem);
  if (directory.Pieces.empty()) return host::MakeFailure("the archive is on no disk in view");
  const ArchiverRow* row = ArchiverOfArchive(directory.Archive);
  if (!row && IsArchiverKind(Options.Archiver) && Options.Archiver != Custom) row = &ArchiverTable[Options.Archiver];
  if (!row) return host::MakeFailure("no archiver of its own reads " + directory.Archive);

  std::string archive;
  std::string joined;
  if (directory.Pieces.front().Part == 0) {
    archive = PiecePath(directory.Pieces.front(), survey);
  } else {
    if (host::Failure failure = JoinParts(directory, survey, joined); failure.failed()) {
      if (!joined.empty()) std::remove(joined.c_str());
      return failure;
    }
    // Run in the private folder, the joined file goes by its bare name; elsewhere by its
    // host path.
    archive = folder ? joined : joined.substr(joined.rfind('/') + 1);
  }
  const std::string line = std::string(row->Name) + " " + command + " " + archive;
  // A dry run says what the restore would do: replace, with --overwrite.
  dos::ProgramEnvironment environment = ArchiverEnvironment();
  environment.unset.push_back("MIRALOFT_KEPT_LIST");
  const dos::ProgramRun ran = dos::RunCommand(line.c_str(), folder, dos::Output::kCaptured, environment);
  if (!joined.empty()) std::remove(joined.c_str());
  if (ran.status < 0) return ran.failure;
  run.Status = ran.status;
  run.Lines = SplitLines(ran.output);
  return {};
}
