// The key codes the PC-98 console delivers to the program and the program compares
// against. The cursor keys deliver what their key definitions hold (pc98.h).
#pragma once

namespace keys {

constexpr int kBackspace = 8;
constexpr int kReturn = 13;
constexpr int kEscape = 27;
constexpr int kSpace = 32;

}  // namespace keys
