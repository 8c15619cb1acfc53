// DOS file names as DOS makes them.
#pragma once

#include <string_view>

namespace dos {

// True when name (code page 932) is a name DOS can make: an 8.3 name in upper case,
// without blanks, wildcards, separators or bytes code page 932 does not have.
bool IsValidName(std::string_view name);

}  // namespace dos
