#include "common/cursor_keys.h"

#include <new>

#include "common/program_state.h"
#include "console/pc98_keys.h"

unsigned char* SavedKeyDefinitions[4] = {};

namespace {

struct CursorKey {
  int key;
  unsigned char digit;
};
// In the order the definitions are saved and given back: up, left, right, down.
constexpr CursorKey kCursorKeys[4] = {
    {pc98::kKeyUp, '8'}, {pc98::kKeyLeft, '4'}, {pc98::kKeyRight, '6'}, {pc98::kKeyDown, '2'}};

}  // namespace

void RemapCursorKeys(int16_t on) {
  if (on) {
    // Saved only once all four are read, so an exit half-way gives back nothing unread.
    unsigned char* saved[4] = {};
    for (unsigned char*& buffer : saved) {
      buffer = new (std::nothrow) unsigned char[kKeyDefinitionSize];
      if (!buffer) {
        for (unsigned char* b : saved) delete[] b;
        FatalError(kOutOfMemory);
      }
    }
    for (int i = 0; i < 4; ++i) {
      pc98::ReadKeyDefinition(kCursorKeys[i].key, saved[i]);
      SavedKeyDefinitions[i] = saved[i];
    }
    for (const CursorKey& k : kCursorKeys) {
      const unsigned char definition[kKeyDefinitionSize] = {k.digit, 0xFF, 0};
      pc98::SetKeyDefinition(k.key, definition);
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      if (!SavedKeyDefinitions[i]) continue;
      pc98::SetKeyDefinition(kCursorKeys[i].key, SavedKeyDefinitions[i]);
      delete[] SavedKeyDefinitions[i];
      SavedKeyDefinitions[i] = nullptr;
    }
  }
}
