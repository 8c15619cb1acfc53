// printf-style formatting into a string, for the host's own printf-like services.
#pragma once

#include <cstdarg>
#include <string>

namespace host {

// Formats into out and returns the length, or a negative value on a format error.
int FormatV(std::string& out, const char* format, va_list args);

}  // namespace host
