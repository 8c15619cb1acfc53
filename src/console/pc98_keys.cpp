// The DOS extension's key definitions (INT DCh functions 0Ch and 0Dh), for the four
// cursor keys the program redefines. The console reads them when a cursor key comes.
#include <cstring>

#include "console/pc98_keys.h"

namespace pc98 {

namespace {

constexpr int kDefinitionMax = 15;

struct KeyTable {
  unsigned char bytes[4][kDefinitionMax + 1];
  KeyTable() : bytes{{0x0B}, {0x08}, {0x0C}, {0x0A}} {}
};

KeyTable& Table() {
  static KeyTable table;
  return table;
}

int Slot(int key) { return (key >= kKeyUp && key <= kKeyDown) ? key - kKeyUp : -1; }

}  // namespace

void ReadKeyDefinition(int key, unsigned char* buffer20) {
  std::memset(buffer20, 0, 20);
  const int slot = Slot(key);
  if (slot >= 0) std::memcpy(buffer20, Table().bytes[slot], kDefinitionMax + 1);
}

void SetKeyDefinition(int key, const unsigned char* buffer20) {
  const int slot = Slot(key);
  if (slot < 0) return;
  unsigned char* def = Table().bytes[slot];
  std::memset(def, 0, kDefinitionMax + 1);
  for (int i = 0; i < kDefinitionMax && buffer20[i] != 0; ++i) def[i] = buffer20[i];
}

const unsigned char* KeyDefinition(int key) {
  static const unsigned char kNone[1] = {0};
  const int slot = Slot(key);
  return slot >= 0 ? Table().bytes[slot] : kNone;
}

}  // namespace pc98
