/*
 * Builds the drive map at start-up and installs it in State(). InitDrives takes the map from
 * MIRALOFT_DRIVES, or default drives under HOME, checks it, makes folders when asked, installs it
 * and then chooses the start drive and directory. Its error returns all come before
 * InstallDriveMap, so a refused map leaves State() as it was. InstallDriveMap clears each current
 * directory, so SetStartDirectory has to follow it. Afterwards entries are read through Drive().
 */
#include "dos/drive_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/fd.h"
#include "dos/dos_names.h"
#include "dos/drive_disks.h"
#include "dos/internal/dos_names.h"
#include "dos/internal/dos_state.h"
#include "dos/pc98_drives.h"
#include "text/ascii.h"
#include "text/sjis.h"

namespace host {

namespace {

std::string HostCurrentDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Works on the text alone, so links and ".." stay in the path. "/a/b//" becomes "/a/b", while "/"
// keeps its one slash and an empty folder stays empty.
std::string Absolute(std::string_view folder) {
  std::string path(folder);
  if (!path.empty() && path[0] != '/') path = HostCurrentDirectory() + "/" + path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// $HOME when it is an absolute folder, else empty: a relative or missing HOME must not
// put the user's drives somewhere shared such as /tmp or the current directory.
std::string UserHome() {
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? std::string(home) : std::string();
}

// The program's own folder (Z:); empty when neither XDG_CONFIG_HOME nor HOME says where.
std::string HomeFolder() {
  // A relative XDG_CONFIG_HOME is passed over, and HOME decides instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/miraloft";
  const std::string home = UserHome();
  return home.empty() ? home : home + "/.config/miraloft";
}

// The start drive and its current directory: the drive whose folder holds the host's
// current directory (the deepest such folder wins).
void SetStartDirectory() {
  DosState& st = State();
  // The current directory and the drive roots both go through Canonical, so that they are compared
  // in the same form.
  const std::string cwd = Canonical(".");
  int best = -1;
  size_t best_len = 0;
  std::string best_root;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (st.drives[d].kind == DriveKind::kNone) continue;
    const std::string root = Canonical(DriveDisk(d).folder);
    if (root.empty()) continue;
    // Only a strictly longer root replaces the best one, so when two drives share a folder the
    // lower letter wins.
    if (IsInside(cwd, root) && (best < 0 || root.size() > best_len)) {
      best = d;
      best_len = root.size();
      best_root = root;
    }
  }
  if (best < 0) return;  // the first fixed drive's root, as set by the caller
  // With the root /home/u/hd and the current directory /home/u/hd/GAMES/RPG this is "/GAMES/RPG",
  // and the loop makes GAMES\RPG of it. The slash skipping also copes with the root "/", after
  // which no leading slash is left.
  std::string below = cwd.substr(best_root.size());
  std::string dos;
  size_t pos = 0;
  while (pos < below.size()) {
    while (pos < below.size() && below[pos] == '/') ++pos;
    const size_t end = below.find('/', pos);
    const std::string part = below.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? below.size() : end;
    if (part.empty()) continue;
    const std::string name = DosFormOfHostName(part);
    if (name.empty()) break;  // not reachable from DOS: stop at its parent
    if (!dos.empty()) dos += '\\';
    dos += name;
  }
  // A directory that is too long is dropped whole, since a cut path would name another folder; the
  // drive then starts at its root.
  if (dos.size() > 63) dos.clear();
  st.current = best;
  // Kept without drive letter or leading backslash; empty means the root.
  st.curdir[best] = dos;
}

}  // namespace

// Reads items such as A=fixed:/srv/hd;B=floppy:~/fd1. A null or empty value gives an empty map and
// true. On false, map may already hold the items before the bad one, so the caller must not
// install it.
bool ParseDriveMap(const char* value, DriveEntry (&map)[kDriveLetters], std::string& error) {
  for (auto& e : map) e = DriveEntry{};
  std::string_view rest(value ? value : "");
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    std::string_view item = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    if (item.empty()) continue;
    const std::string shown(item);
    // The size is tested first so that item[1] can be read.
    if (item.size() < 3 || item[1] != '=') {
      error = "MIRALOFT_DRIVES: '" + shown + "' is not LETTER=KIND:FOLDER";
      return false;
    }
    const char letter = ascii::ToUpper(item[0]);
    if (letter < 'A' || letter > 'Y') {
      error = "MIRALOFT_DRIVES: '" + shown + "': the drive letter must be A to Y (Z: is the program's own)";
      return false;
    }
    const std::string_view entry = item.substr(2);
    // Only the first colon separates, so a folder may contain colons but not a semicolon, which
    // ends the item. Without a colon the whole entry is the kind and the folder is empty.
    const size_t colon = entry.find(':');
    const std::string_view kind = entry.substr(0, colon);
    const std::string_view folder = colon == std::string_view::npos ? std::string_view() : entry.substr(colon + 1);
    DriveEntry& e = map[letter - 'A'];
    // Works as a test for duplicates because every entry was reset to kNone at the start.
    if (e.kind != DriveKind::kNone) {
      error = std::string("MIRALOFT_DRIVES: drive ") + letter + ": is mapped twice";
      return false;
    }
    if (kind == "fixed") {
      e.kind = DriveKind::kFixed;
    } else if (kind == "floppy") {
      e.kind = DriveKind::kFloppy;
    } else {
      error = "MIRALOFT_DRIVES: '" + shown + "': the kind must be fixed or floppy";
      return false;
    }
    if (folder.empty()) {
      error = "MIRALOFT_DRIVES: '" + shown + "' names no folder";
      return false;
    }
    // Only the user's own ~ is expanded; ~name falls through to the error for folders that are not
    // absolute.
    if (folder == "~" || folder.starts_with("~/")) {
      const std::string home = UserHome();
      if (home.empty()) {
        error = "MIRALOFT_DRIVES: '" + shown + "': ~ stands for HOME, which is not set to an absolute folder";
        return false;
      }
      // substr(1) keeps the slash: "~/fd1" becomes HOME followed by "/fd1", and "~" alone HOME
      // itself.
      e.folder = Absolute(home + std::string(folder.substr(1)));
    } else if (folder[0] != '/') {
      // Relative to wherever the program happened to start is never what was meant.
      error = "MIRALOFT_DRIVES: '" + shown + "': the folder must be absolute or begin with ~/";
      return false;
    } else {
      e.folder = Absolute(folder);
    }
  }
  return true;
}

void InstallDriveMap(const DriveEntry (&map)[kDriveLetters], const std::string& home_folder) {
  DosState& st = State();
  st.current = -1;
  for (int d = 0; d < kDriveLetters; ++d) {
    st.drives[d] = map[d];
    st.curdir[d].clear();
    // The lowest mapped letter becomes current for now, whether fixed or floppy.
    if (st.current < 0 && map[d].kind != DriveKind::kNone) st.current = d;
  }
  // Written after the loop, so it replaces whatever map holds for that drive.
  if (!home_folder.empty()) st.drives[kHomeDrive] = DriveEntry{DriveKind::kHome, Absolute(home_folder)};
  if (st.current < 0) st.current = kHomeDrive;
  // Reads the entries back through Drive(), so it must follow the loop that stores them.
  InstallDiskSets();
  pc98::RebuildDriveTypeList();
}

bool InitDrives(std::string& error, bool make_folders) {
  DriveEntry map[kDriveLetters];
  const char* value = std::getenv("MIRALOFT_DRIVES");
  // A variable that is set but empty still counts as given: no default drives are added, and only
  // Z: is mapped.
  if (value) {
    if (!ParseDriveMap(value, map, error)) return false;
  } else {
    const std::string home = UserHome();
    if (home.empty()) {
      error = "HOME is not set to an absolute folder: set HOME, or MIRALOFT_DRIVES for the drive map";
      return false;
    }
    const std::string base = home + "/pc98";
    map[0] = {DriveKind::kFixed, base + "/hd"};
    map[1] = {DriveKind::kFloppy, base + "/fd1"};
    map[2] = {DriveKind::kFloppy, base + "/fd2"};
  }
  const std::string home_folder = HomeFolder();
  if (home_folder.empty()) {
    error = "neither XDG_CONFIG_HOME nor HOME is set to an absolute folder: drive Z: has no place";
    return false;
  }
  for (int d = 0; d < kDriveLetters; ++d) {
    // Checked before any folder is made or the map installed, so a mistake here changes nothing.
    if (std::string mistake = FloppyDriveMistake(static_cast<char>('A' + d), map[d]); !mistake.empty()) {
      error = "MIRALOFT_DRIVES: " + mistake;
      return false;
    }
  }
  if (make_folders) MakeFolders(home_folder, 0777);  // errors show when the drive is used
  int first_fixed = -1;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (map[d].kind != DriveKind::kFixed) continue;
    // Only fixed drives get their folder made; a missing floppy folder just means that no disk is
    // in the drive.
    if (make_folders) MakeFolders(map[d].folder, 0777);
    if (first_fixed < 0) first_fixed = d;
  }
  InstallDriveMap(map, home_folder);
  // Must follow InstallDriveMap, which may have chosen a floppy: with A floppy and B fixed,
  // current goes from A to B. SetStartDirectory may still move it to the drive holding the host's
  // current directory.
  if (first_fixed >= 0) State().current = first_fixed;
  SetStartDirectory();
  return true;
}

// A number out of range yields an unmapped entry, so callers may test kind without checking n. For
// a valid n the reference is into State(), and its contents change when another map is installed.
const DriveEntry& Drive(int n) {
  static const DriveEntry kNoDrive;
  if (n < 0 || n >= kDriveLetters) return kNoDrive;
  return State().drives[n];
}

}  // namespace host
