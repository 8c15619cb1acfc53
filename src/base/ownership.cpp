#include "base/ownership.h"

#include <unistd.h>

namespace host {

std::string WhyNotOwned(const struct stat& sb, mode_t kind, Owners owners) {
  if (S_ISLNK(sb.st_mode)) return "is a symbolic link";
  if ((sb.st_mode & S_IFMT) != kind) return kind == S_IFDIR ? "is no folder" : "is no regular file";
  if (sb.st_uid != ::geteuid() && !(owners == Owners::kUserOrRoot && sb.st_uid == 0))
    return "belongs to uid " + std::to_string(sb.st_uid);
  return {};
}

std::string WhyNotTrusted(const struct stat& sb, mode_t kind, Owners owners) {
  if (std::string why = WhyNotOwned(sb, kind, owners); !why.empty()) return why;
  if (sb.st_mode & S_IWOTH) return "is writable by others";
  if (sb.st_mode & S_IWGRP) return "is writable by its group";
  return {};
}

}  // namespace host
