#include "dos/dos_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/internal/dos_names.h"
#include "dos/internal/dos_path.h"
#include "dos/internal/dos_state.h"
#include "text/sjis.h"

namespace dos {

struct FindState {
  struct Match {
    std::string name;
    unsigned char attrib;
    uint32_t size;
  };
  std::vector<Match> matches;
  size_t next = 0;
  // A search by name that matched: where the file lies, as the walk resolved it.
  bool by_name = false;
  ResolvedPath found;
};

FindBlock::FindBlock() = default;
FindBlock::~FindBlock() = default;

namespace {

// The 11-byte directory-entry form of a name or pattern: name part padded to 8,
// extension to 3; in a pattern "*" fills the rest of its part with "?".
void Spread(const std::string& upper, char (&out)[11]) {
  std::memset(out, ' ', sizeof out);
  size_t i = 0;
  auto fill = [&](int start, int width) {
    int pos = 0;
    while (i < upper.size() && upper[i] != '.') {
      const char c = upper[i];
      if (c == '*') {
        while (pos < width) out[start + pos++] = '?';
        ++i;
        continue;
      }
      const size_t n = sjis::CharacterLength(upper, i);  // a double-byte character whole
      for (size_t k = 0; k < n; ++k, ++pos)
        if (pos < width) out[start + pos] = upper[i + k];
      i += n;
    }
  };
  fill(0, 8);
  if (i < upper.size() && upper[i] == '.') {
    ++i;
    fill(8, 3);
  }
}

void Deliver(FindBlock* block) {
  const FindState::Match& m = block->state->matches[block->state->next++];
  block->attrib = m.attrib;
  block->size = m.size;
  std::memset(block->name, 0, sizeof block->name);
  std::memcpy(block->name, m.name.c_str(), std::min(m.name.size(), sizeof block->name - 1));
}

// Splits a search path into its directory part (kept as written, drive included) and
// its last component, double-byte aware.
void SplitSearchPath(const std::string& path, std::string& dir, std::string& pattern) {
  const size_t cut = sjis::NameStart(path);
  dir = path.substr(0, cut);
  pattern = path.substr(cut);
  // "A:\DIR\" names DIR; "A:\" and "\" name the root and keep their backslash.
  const size_t root_len = HasDriveLetter(dir.c_str()) ? 3 : 1;
  if (dir.size() > root_len && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  char p[11];
  char n[11];
  Spread(sjis::UpperAscii(pattern), p);
  Spread(sjis::UpperAscii(name), n);
  for (int i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

namespace {

// The match of an entry with its status (a link's target's), when attrib lets it in.
bool AddMatch(FindBlock* block, const std::string& name, const struct stat& sb, int attrib) {
  unsigned char a;
  if (S_ISDIR(sb.st_mode)) {
    a = kAttrDirectory;
    if (!(attrib & kAttrDirectory)) return false;
  } else if (S_ISREG(sb.st_mode)) {
    a = kAttrArchive;
    if (!(sb.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  } else {
    return false;
  }
  const uint32_t size = S_ISREG(sb.st_mode) ? static_cast<uint32_t>(sb.st_size) : 0;
  block->state->matches.push_back({name, a, size});
  return true;
}

// The status of what a walked path names, through a link inside the drive. An entry
// that is no link is asked in its folder: swapped for a link meanwhile, it is no match.
bool StatWalked(const host::WalkedPath& w, struct stat& sb) {
  if (w.stated) {
    sb = w.status;  // asked in its folder by the walk itself
    return true;
  }
  if (w.link.empty() && !w.name.empty()) return ::fstatat(w.DirFd(), w.name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
  const host::Fd fd(host::OpenWalked(w, O_PATH));
  return fd && ::fstat(fd.get(), &sb) == 0;
}

bool IsPattern(const std::string& pattern) {
  return pattern.find_first_of("?*") != std::string::npos || pattern.find_first_not_of('.') == std::string::npos;
}

}  // namespace

int findfirst(const char* path, FindBlock* block, int attrib) {
  block->state = std::make_unique<FindState>();
  std::string dir;
  std::string pattern;
  SplitSearchPath(path, dir, pattern);
  if (pattern.empty()) return -1;
  const std::string folder = dir.empty() ? "." : (dir.size() == 2 && dir[1] == ':' ? dir + "." : dir);
  host::WalkedPath w;
  ResolvedPath named;  // the file a search by name found on a disk image
  if (!IsPattern(pattern)) {
    // A file looked for by its name: its disk is put in; on a host folder it is looked
    // up as it is, no folder listed unless its case differs.
    const std::string sep =
        dir.empty() || sjis::EndsInBackslash(dir) || dir.back() == '/' || dir.back() == ':' ? "" : "\\";
    const bool found = host::WalkSeekingDisk((dir + sep + pattern).c_str(), w);
    if (!w.path.image && IsValidName(host::DosNameForm(pattern))) {
      struct stat sb;
      if (!found || w.name.empty() || !StatWalked(w, sb)) return -1;
      if (AddMatch(block, host::DosFormOfHostName(w.name), sb, attrib)) {
        block->state->by_name = true;
        block->state->found = std::move(w.path);
      }
      return findnext(block);
    }
    if (found && w.path.image) named = std::move(w.path);
  }
  if (!host::WalkPath(folder.c_str(), w) || !w.path.exists) return -1;
  if (w.path.image) {
    std::vector<host::FatEntry> entries;
    if (!ListImageDirectory(w.path, entries)) return -1;
    for (const host::FatEntry& e : entries) {
      // Directories, hidden and system files only when asked for, as DOS finds them.
      if ((e.attrib & (kAttrDirectory | kAttrHidden | kAttrSystem) & ~attrib) != 0) continue;
      if (e.name.size() > 12 || !WildcardMatch(pattern.c_str(), e.name.c_str())) continue;
      block->state->matches.push_back({e.name, e.attrib, e.size});
    }
    if (named.exists && !block->state->matches.empty()) {
      block->state->by_name = true;
      block->state->found = std::move(named);
    }
    return findnext(block);
  }
  host::Fd listing(host::OpenWalked(w, O_RDONLY | O_DIRECTORY));
  if (!listing) return -1;
  host::DirPtr d(::fdopendir(listing.get()));
  if (!d) return -1;
  const int dfd = listing.release();
  while (const dirent* e = ::readdir(d.get())) {
    const std::string host_name = e->d_name;
    const std::string name = host::DosFormOfHostName(host_name);
    if (name.empty() || !WildcardMatch(pattern.c_str(), name.c_str())) continue;
    struct stat sb;
    if (::fstatat(dfd, host_name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(sb.st_mode)) {
      // Followed only while it stays inside the drive, as a path is.
      host::WalkedPath entry;
      if (!host::WalkPath((w.path.dos + (w.path.dos.size() > 3 ? "\\" : "") + name).c_str(), entry) ||
          entry.name != host_name || !StatWalked(entry, sb))
        continue;
    }
    AddMatch(block, name, sb, attrib);
  }
  return findnext(block);
}

bool FoundPath(const FindBlock& block, ResolvedPath& out) {
  if (!block.state || !block.state->by_name) return false;
  out = block.state->found;
  return true;
}

int findnext(FindBlock* block) {
  if (!block->state || block->state->next >= block->state->matches.size()) return -1;
  Deliver(block);
  return 0;
}

}  // namespace dos
