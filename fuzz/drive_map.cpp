// The drive map (MIRALOFT_DRIVES) of any bytes. Every folder it gives is absolute
// without a trailing slash, Z: is never mapped, and the map written out again as a
// value parses to the same map.
#include <cstring>
#include <string>
#include <string_view>

#include "dos/drive_map.h"
#include "support/fuzz_support.h"

namespace {

std::string Written(const host::DriveEntry (&map)[host::kDriveLetters]) {
  std::string value;
  for (int d = 0; d < host::kDriveLetters; ++d) {
    if (map[d].kind == host::DriveKind::kNone) continue;
    value += std::string(1, static_cast<char>('A' + d)) + "=" +
             (map[d].kind == host::DriveKind::kFixed ? "fixed" : "floppy") + ":" + map[d].folder + ";";
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A value holds no zero byte: the input up to the first one.
  const std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  host::DriveEntry map[host::kDriveLetters];
  std::string error;
  if (!host::ParseDriveMap(value.c_str(), map, error)) {
    if (error.empty()) fuzzing::Fail("a refusal without a message", value);
    return 0;
  }
  for (int d = 0; d < host::kDriveLetters; ++d) {
    const host::DriveEntry& e = map[d];
    if (e.kind == host::DriveKind::kNone) continue;
    if (d == host::kHomeDrive || e.kind == host::DriveKind::kHome) fuzzing::Fail("Z: mapped", value);
    if (e.folder.empty() || e.folder[0] != '/') fuzzing::Fail("a folder that is not absolute", value);
    if (e.folder.size() > 1 && e.folder.back() == '/') fuzzing::Fail("a folder with a trailing slash", value);
  }
  const std::string again = Written(map);
  host::DriveEntry reparsed[host::kDriveLetters];
  if (!host::ParseDriveMap(again.c_str(), reparsed, error)) fuzzing::Fail("the map written out does not parse", again);
  for (int d = 0; d < host::kDriveLetters; ++d) {
    if (reparsed[d].kind != map[d].kind || reparsed[d].folder != map[d].folder)
      fuzzing::Fail("the map written out parses otherwise", again);
  }
  return 0;
}
