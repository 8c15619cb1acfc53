// ARC archives (PKPAK, SEA ARC): member headers read here, the data decoded by nomarch
// in a staging folder from a copy of the archive whose members carry plain names of
// ours. ARC stores no paths: every file lands in the target folder itself.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "failure.h"
#include "safe_writer.h"

namespace extractor {

Result ExtractArc(const Request& request, TargetFolder& target, std::vector<std::string>& notes);

}  // namespace extractor
