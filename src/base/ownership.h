// Whether a file or folder is what the user (or root) put there and no one else can
// change: read off a descriptor opened without following a symbolic link, so that what
// is looked at is what is then used.
#pragma once

#include <sys/stat.h>

#include <string>

namespace host {

// Who may own what is trusted: the user alone (what the program writes to), or the user
// or root (what it runs).
enum class Owners { kUser, kUserOrRoot };

// Why sb (the status of a descriptor) is not a file of kind (S_IFDIR, S_IFREG) that
// owners own: "is a symbolic link", "is no folder", "is no regular file", "belongs to
// uid 65534". Empty when it is.
std::string WhyNotOwned(const struct stat& sb, mode_t kind, Owners owners);

// As WhyNotOwned, and neither others nor its group may write to it either ("is writable
// by others", "is writable by its group"), unless that group is the user's own private
// group (the user's primary group, no other member), which gives no one else a way in.
std::string WhyNotTrusted(const struct stat& sb, mode_t kind, Owners owners);

}  // namespace host
