/*
 * Finds the ArchiverTable row for a switch letter or for an archive's file name, both without
 * regard to case and with nullptr for no match. The static_asserts stop the build when the table's
 * order or letters would break code that relies on them.
 */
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

const ArchiverRow* ArchiverOfArchive(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string_view extension = name.substr(dot + 1);
  for (const ArchiverRow& row : NamedArchivers) {
    const std::string_view own(row.Extension);
    if (own.size() != extension.size()) continue;
    bool same = true;
    // Only the name's side is raised to upper case, so the table's Extension must be upper case:
    // lzh matches LZH.
    for (size_t i = 0; i < own.size(); ++i) same = same && ascii::ToUpper(extension[i]) == own[i];
    if (same) return &row;
  }
  return nullptr;
}
