// ZIP archives of MS-DOS PKZIP (stored, shrunk, reduced, imploded, deflated): names and
// kinds from the central directory's own bytes; the data decoded by Info-ZIP unzip in a
// staging folder, from a copy of the archive whose members carry plain names of ours,
// so that no stored name, path or mode ever reaches unzip.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "failure.h"
#include "safe_writer.h"

namespace extractor {

Result ExtractZip(const Request& request, TargetFolder& target, std::vector<std::string>& notes);

}  // namespace extractor
