// How host names appear under DOS, and host paths compared as folders. Private to the
// DOS room.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Upper case, name cut to 8 bytes and extension to 3 at character boundaries: the form
// DOS gives a name it makes or looks up.
std::string DosNameForm(std::string_view name);

// The DOS form of a host directory entry name: its code page 932 bytes in upper case,
// or "" when it has none or is not a valid 8.3 name (or begins with ".").
std::string DosFormOfHostName(const std::string& host_name);

// The canonical form of a host path (symbolic links resolved), or "" when it does not
// exist.
std::string Canonical(const std::string& path);

// True when host path p is folder or lies below it (both canonical).
bool IsInside(const std::string& p, const std::string& folder);

}  // namespace host
