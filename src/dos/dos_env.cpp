/*
 * Converts host environment values into a static map, whose nodes stay put, so asking for another
 * name leaves earlier pointers valid.
 */
#include "dos/dos_env.h"

#include <cstdlib>
#include <map>
#include <string>

#include "text/sjis.h"

namespace dos {

const char* getenv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return nullptr;
  static std::map<std::string, std::string> converted;  // keeps each value's bytes alive
  std::string& slot = converted[name];
  sjis::FromUtf8(value, slot);
  return slot.c_str();
}

}  // namespace dos
