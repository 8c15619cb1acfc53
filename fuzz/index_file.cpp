// The backup index file reader: an INDEX001.TXT of any bytes on drive B:. Each entry is
// an archive name and a restore-side path under the restore drive that ends in a
// backslash; and an index file made of the entries reads back to the same entries.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/sjis.h"
#include "index/backup_index.h"
#include "options/options.h"
#include "support/fuzz_support.h"

namespace {

constexpr size_t kPieceMax = 255;  // the reader takes a line in pieces of this size

std::vector<std::string> Read() {
  char* table[kIndexDirectoryMax] = {};
  const int16_t n = ReadIndexFile("INDEX001.TXT", table);
  std::vector<std::string> entries;
  for (int i = 0; i < n; ++i) {
    entries.emplace_back(table[i]);
    delete[] table[i];
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Sandbox& sb = fuzzing::FreshStart();
  fuzzing::WriteHostFile(sb.Folder('B') + "/INDEX001.TXT",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string> entries = Read();

  std::string again;
  bool comparable = true;
  for (const std::string& e : entries) {
    if (e.size() <= static_cast<size_t>(kEntryTargetStart)) fuzzing::Fail("an entry without its path", e);
    const std::string_view path = std::string_view(e).substr(kEntryTargetStart);
    if (!path.starts_with(Options.RestoreDrive)) fuzzing::Fail("a path outside the restore drive", e);
    if (!sjis::EndsInBackslash(path)) fuzzing::Fail("a path without its backslash", e);
    const std::string line = "0001" + e;
    // A line the reader would take in other pieces, or that holds a byte ending a
    // text line, is not made again the same way.
    if (line.size() > kPieceMax || line.find_first_of("\r\n\x1A") != std::string::npos ||
        line.find('\0') != std::string::npos)
      comparable = false;
    again += line + "\r\n";
  }
  if (!comparable) return 0;
  fuzzing::WriteHostFile(sb.Folder('B') + "/INDEX001.TXT", again);
  if (Read() != entries) fuzzing::Fail("the entries do not read back the same", again);
  return 0;
}
