// LZH and LZS archives (LHarc, LArc, LHA: -lh0- to -lh7-, -lz4-, -lz5-, -lzs-, header
// levels 0 to 2) through liblhasa, names read from the headers' own bytes.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "failure.h"
#include "safe_writer.h"

namespace extractor {

// Extracts the members request selects into target. notes gets a line for each name
// that needed the %XX form.
Result ExtractLzh(const Request& request, TargetFolder& target, std::vector<std::string>& notes);

}  // namespace extractor
