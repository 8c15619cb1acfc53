/*
 * Saves text through dos::ReplaceFile, turning its 0 into 1.
 */
#include "common/file_replace.h"

int16_t ReplaceFile(const char* target, const std::function<bool(dos::File* f)>& write) {
  return dos::ReplaceFile(target, "w", write) == 0 ? 1 : 0;
}
