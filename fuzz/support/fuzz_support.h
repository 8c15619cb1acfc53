// What the fuzz targets share: the program's state put back to a fresh start before
// each input, over a drive map of temporary folders, and the end of a run whose
// property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// The drive map of this process: A: fixed, B: floppy, Z: the program's own folder, in
// folders below root(), and a folder outside() beside them that no drive reaches.
struct Sandbox {
  std::string root;
  std::string Folder(char letter) const { return root + "/" + letter; }
  std::string outside() const { return root + "/outside"; }
};

// Empties the drives' folders, installs the map anew and sets what start-up sets:
// the start drive A:\ (current), the default options with Z:\MIRALOFT.OPT as the
// option file, the restore drive A:\, empty backup and restore index lists. Every
// target calls it first, so that nothing of one input is left for the next.
const Sandbox& FreshStart();

void WriteHostFile(const std::string& path, std::string_view bytes);
// The whole file, or "" when it cannot be read.
std::string ReadHostFile(const std::string& path);

// Ends the run through abort(), which the drivers report: a property did not hold.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

}  // namespace fuzzing

// The target: one input, as libFuzzer and the drivers call it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
