// The PC-98 DOS extension's key definitions (INT DCh), which the console's cursor keys
// deliver.
#pragma once

namespace pc98 {

// Key definitions of the DOS extension (INT DCh functions 0Ch and 0Dh). Keys 19h to
// 1Ch are the cursor keys; a definition is at most 15 bytes, zero-ended, in a 20-byte
// buffer. Read gives the key's current definition; Set changes it.
void ReadKeyDefinition(int key, unsigned char* buffer20);
void SetKeyDefinition(int key, const unsigned char* buffer20);

// The current definition of key (19h to 1Ch), zero-ended. Until it is set, a cursor
// key sends the PC-98 code of its direction: up 0Bh, left 08h, right 0Ch, down 0Ah.
// The console delivers these bytes, leaving out FFh, when the key is pressed.
const unsigned char* KeyDefinition(int key);

constexpr int kKeyUp = 0x19;
constexpr int kKeyLeft = 0x1A;
constexpr int kKeyRight = 0x1B;
constexpr int kKeyDown = 0x1C;

}  // namespace pc98
