// UTF-8 texts in tests: host names and what a terminal shows.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// The UTF-8 bytes of a u8"" literal as a plain string.
inline std::string U8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

}  // namespace testsupport
