#include "common/file_replace.h"

#include <string>
#include <string_view>

#include "host/dos_path.h"
#include "host/sjis.h"

namespace {

// A free name beside target, or "" when there is none.
std::string TempNameBeside(std::string_view target) {
  // The dot of the name, never one of a folder (2Eh is no trail byte).
  const size_t dot = target.find('.', sjis::NameStart(target));
  const std::string stem(target.substr(0, dot == std::string_view::npos ? target.size() : dot));
  dos::ResolvedPath own;
  const bool resolved = dos::ResolvePath(std::string(target).c_str(), own);
  for (const char* ext : {".$$$", ".$$0", ".$$1", ".$$2", ".$$3", ".$$4", ".$$5", ".$$6", ".$$7", ".$$8", ".$$9"}) {
    const std::string candidate = stem + ext;
    dos::ResolvedPath r;
    if (!dos::ResolvePath(candidate.c_str(), r)) return {};
    if (!r.exists && !(resolved && r.host == own.host)) return candidate;
  }
  return {};
}

}  // namespace

int16_t ReplaceFile(const char* target, const std::function<bool(dos::File* f)>& write) {
  const std::string temp = TempNameBeside(target);
  if (temp.empty()) return 0;
  dos::File* f = dos::fopen(temp.c_str(), "w");
  if (!f) return 0;
  bool ok = write(f);
  ok = dos::fflush(f) == 0 && !dos::ferror(f) && ok;
  ok = dos::fclose(f) == 0 && ok;
  if (ok && dos::rename(temp.c_str(), target) == 0) return 1;
  dos::remove(temp.c_str());
  return 0;
}
