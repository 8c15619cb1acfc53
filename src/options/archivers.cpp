#include "options/archivers.h"

#include "text/ascii.h"

namespace {

constexpr bool RowsAreInKindOrder() {
  for (int kind = 0; kind < kArchiverKindCount; ++kind)
    if (ArchiverTable[kind].Kind != kind) return false;
  return true;
}
static_assert(RowsAreInKindOrder());

// The option file is read back through the switches (ApplySwitch), so its letter must
// be the switch's.
constexpr bool FileLettersAreTheSwitches() {
  for (const ArchiverRow& row : ArchiverTable)
    if (row.FileLetter != ascii::ToLower(row.SwitchLetter)) return false;
  return true;
}
static_assert(FileLettersAreTheSwitches());

}  // namespace

const ArchiverRow* ArchiverOfSwitch(char letter) {
  for (const ArchiverRow& row : ArchiverTable)
    if (row.SwitchLetter == ascii::ToUpper(letter)) return &row;
  return nullptr;
}
