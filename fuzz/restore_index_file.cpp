// The restore index file reader: a file of any bytes in the RI directory. Every entry
// lies under the restore drive and ends in a backslash; a save and a reload give back
// the entries that were read.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "index/restore_index.h"
#include "options/options.h"
#include "support/fuzz_support.h"
#include "text/sjis.h"
#include "text/text_encoding.h"

namespace {

std::vector<std::string> List() {
  return {RestoreIndexList.Entries, RestoreIndexList.Entries + RestoreIndexList.EntryCount};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Sandbox& sb = fuzzing::FreshStart();
  // The first byte chooses the restore drive, so that entries saved under another
  // one (taken as they stand) are tried too.
  static const char* const kRestoreDrives[] = {"A:\\", "A:\\OLD\\", "B:\\", "A:\\DOC\\"};
  if (size > 0) {
    std::strcpy(Options.RestoreDrive, kRestoreDrives[data[0] % 4]);
    ++data;
    --size;
  }
  fuzzing::WriteHostFile(sb.Folder('A') + "/LIST.RI", std::string_view(reinterpret_cast<const char*>(data), size));
  if (ReadRestoreIndexFile("LIST.RI") != 1) fuzzing::Fail("the file did not open");
  const std::vector<std::string> read = List();
  for (const std::string& e : read) {
    if (!e.starts_with(Options.RestoreDrive)) fuzzing::Fail("an entry outside the restore drive", e);
    if (!sjis::EndsInBackslash(e)) fuzzing::Fail("an entry without its backslash", e);
    if (e.size() > static_cast<size_t>(kRestoreEntryLengthMax)) fuzzing::Fail("an entry too long", e);
  }
  if (WriteRestoreIndexFile("SAVED.RI") != 1) fuzzing::Fail("the list could not be saved");
  RestoreIndexList.EntryCount = 0;
  if (ReadRestoreIndexFile("SAVED.RI") != 1) fuzzing::Fail("the saved file did not open");
  // A saved list that happens to be well-formed UTF-8 with wide characters is read as
  // UTF-8 by rule; every other must come back as it was.
  const std::string saved = fuzzing::ReadHostFile(sb.Folder('A') + "/SAVED.RI");
  if (!text::LooksLikeUtf8Text(saved) && List() != read) fuzzing::Fail("a save and reload changed the list", saved);
  return 0;
}
