// The user's locale as the console sees it: whether its character set is UTF-8.
// Taken from the environment (LC_ALL, LC_CTYPE, LANG) once, without touching the
// program's own locale; the terminal and standard output both go by it.
#pragma once

namespace host {

bool LocaleIsUtf8();

}  // namespace host
