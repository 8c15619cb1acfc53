#include "base/ownership.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace host {

namespace {

// Whether gid is the user's own group: the user's primary group with no member but the
// user (a private group, as a umask of 002 expects), so that its write bit gives no one
// else a way in.
bool IsPrivateGroup(gid_t gid) {
  if (gid != ::getegid()) return false;
  std::vector<char> buffer(16384);
  group g{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  std::vector<char> pw_buffer(16384);
  passwd pw{};
  passwd* me = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, pw_buffer.data(), pw_buffer.size(), &me) != 0 || !me) return false;
  for (char** member = g.gr_mem; member && *member; ++member)
    if (std::strcmp(*member, me->pw_name) != 0) return false;
  return true;
}

}  // namespace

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
  if ((sb.st_mode & S_IWGRP) && !IsPrivateGroup(sb.st_gid)) return "is writable by its group";
  return {};
}

}  // namespace host
