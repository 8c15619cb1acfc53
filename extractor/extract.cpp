#include "extract.h"

#include "arc_reader.h"
#include "command_line.h"
#include "lzh_reader.h"
#include "names.h"
#include "safe_writer.h"
#include "zip_reader.h"

namespace extractor {

RunResult Extract(std::span<const std::string> argv) {
  RunResult run;
  Request request;
  if (argv.empty() || !ProgramForName(argv[0], request.program, request.kind)) {
    const std::string name = argv.empty() ? std::string("extractor") : HostText(argv[0]);
    run.status = kUsage;
    run.messages.push_back(name + ": run as LHARC, LARC, LHA, PKUNPAK or PKUNZIP");
    return run;
  }
  const std::string& program = request.program;
  if (Result r = ParseCommandLine(argv.subspan(1), request); !r.ok()) {
    run.status = r.status;
    run.messages.push_back(program + ": " + r.reason);
    return run;
  }
  const std::string archive = HostText(request.archive.substr(request.archive.rfind('/') + 1));
  TargetFolder target;
  std::vector<std::string> notes;
  Result r;
  if (!target.valid()) {
    r = Fail(kWriteFailed, "the current folder cannot be opened: " + ErrnoText(target.error()));
  } else if (request.kind == ArchiveKind::kLzh) {
    r = ExtractLzh(request, target, notes);
  } else if (request.kind == ArchiveKind::kZip) {
    r = ExtractZip(request, target, notes);
  } else {
    r = ExtractArc(request, target, notes);
  }
  for (const std::string& note : notes) run.messages.push_back(program + ": " + archive + ": " + Printable(note));
  if (!r.ok()) {
    run.status = r.status;
    run.messages.push_back(program + ": " + archive + ": " + Printable(r.reason));
  }
  return run;
}

}  // namespace extractor
