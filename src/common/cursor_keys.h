// The cursor keys, redefined to send 8, 4, 6 and 2 while the program runs.
#pragma once

#include <cstdint>

constexpr int kKeyDefinitionSize = 20;

// The definitions the cursor keys had at start-up (up, left, right, down) while they
// are redefined; null otherwise.
extern unsigned char* SavedKeyDefinitions[4];

// on != 0: saves the four cursor keys' definitions and makes them send 8, 4, 6 and 2.
// on == 0: gives them their saved definitions back and frees the buffers; nothing when
// they are not redefined.
void RemapCursorKeys(int16_t on);
