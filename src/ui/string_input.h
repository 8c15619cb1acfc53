// One-line string input in a three-row window across the lower part of the screen,
// with the caller's prompt as its title. The line always starts empty.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kStringInputMax = 256;  // bytes of one input line

// Lets the user type a line (BS drops the last byte, ESC forgets the line, keys below
// 32 are ignored). Input ends with RETURN or when the line is full: kStringInputMax
// bytes, or size - 1 when the caller's buffer is smaller. On n > 0 typed bytes the
// buffer gets them and a zero byte and n is returned; 0 for ESC or an empty line (the
// buffer unchanged); -1 when no window is free.
int16_t GetString(const char* title, char* buffer, int size);

template <size_t N>
int16_t GetString(const char* title, char (&buffer)[N]) {
  return GetString(title, buffer, static_cast<int>(N));
}
