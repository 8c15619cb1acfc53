// How the cells of the screen look, for the backends that show them: which cells pair
// into a double-byte character and which show as blanks. Both backends go by it, so
// what a test reads off the headless screen is what the terminal shows.
#pragma once

#include <cstdint>

#include "console/conio.h"

namespace host {

// One cell as seen. A double-byte character is a kLeft cell and a kRight cell that
// both carry its two bytes; every other cell is kSingle with one printable byte (a
// space where the cell holds a control byte, a byte code page 932 does not define, or
// half of a double-byte character whose other half has been overwritten).
struct ShownCell {
  enum Kind : uint8_t { kSingle, kLeft, kRight };
  Kind kind;
  unsigned char lead;   // kSingle: the byte
  unsigned char trail;  // kSingle: 0
  uint16_t attr;        // a double-byte character takes its left cell's attribute
  bool operator==(const ShownCell&) const = default;
};

// Turns one row of kScreenWidth cells into what it shows.
void ShowRow(const conio::Cell* row, ShownCell* out);

}  // namespace host
