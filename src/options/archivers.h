// The archivers: one row per ArchiverKind, read by the switches, the option file, the
// option menu, the usage text and the restore's command line.
#pragma once

#include <span>
#include <string_view>

#include "options/options.h"

struct ArchiverRow {
  ArchiverKind Kind;
  char SwitchLetter;          // the switch that chooses it, upper case (taken in either case)
  char FileLetter;            // the option file's switch line for it
  const char* Name;           // the program run; Custom's is Options.CustomArchiver
  const char* ExtractSwitch;  // between the name and the archive's path
  const char* Extension;      // what its archives' names end in; "" for any
};

constexpr int kArchiverKindCount = Custom + 1;

// Indexed by ArchiverKind.
inline constexpr ArchiverRow ArchiverTable[kArchiverKindCount] = {
    {LHARC, 'H', 'h', "LHARC", "x", "LZH"},
    {LARC, 'L', 'l', "LARC", "x", "LZS"},
    {PKUNPAK, 'K', 'k', "PKUNPAK", "-x", "ARC"},
    {PKUNZIP, 'Z', 'z', "PKUNZIP", "-x", "ZIP"},
    {Custom, 'A', 'a', Options.CustomArchiver, "", ""},
};

// The archivers known by their name: every row but Custom's, which is the last.
inline constexpr std::span<const ArchiverRow> NamedArchivers(ArchiverTable, Custom);

// A column of the table, indexed by ArchiverKind.
template <const char* ArchiverRow::*Field>
struct ArchiverColumn {
  constexpr const char* operator[](int kind) const { return ArchiverTable[kind].*Field; }
};
inline constexpr ArchiverColumn<&ArchiverRow::Name> ArchiverNames{};
inline constexpr ArchiverColumn<&ArchiverRow::ExtractSwitch> ArchiverSwitches{};

// True when kind names a row of the table.
constexpr bool IsArchiverKind(int kind) { return kind >= 0 && kind < kArchiverKindCount; }

// The row whose switch letter is letter in either case; nullptr when none is.
const ArchiverRow* ArchiverOfSwitch(char letter);

// The named archiver whose archives end in the extension of name (B0000012.LZH: LHARC),
// in either case; nullptr when none does.
const ArchiverRow* ArchiverOfArchive(std::string_view name);
