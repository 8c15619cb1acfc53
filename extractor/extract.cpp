#include "extract.h"

#include "archive_reader.h"
#include "command_line.h"
#include "names.h"
#include "safe_writer.h"

namespace extractor {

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
  TargetFolder target;
  Notes notes;
  ArchiveFile archive;
  Result r;
  if (!target.valid()) {
    r = Fail(kWriteFailed, "the current folder cannot be opened: " + ErrnoText(target.error()));
  } else {
    r = OpenArchive(request.archive, *request.reader, archive);
    if (r.ok()) r = request.reader->Extract(archive, request, target, notes);
  }
  for (const std::string& note : notes) run.messages.push_back(program + ": " + archive_name + ": " + Printable(note));
  if (!r.ok()) {
    run.status = r.status;
    run.messages.push_back(program + ": " + archive_name + ": " + Printable(r.reason));
  }
  return run;
}

}  // namespace extractor
