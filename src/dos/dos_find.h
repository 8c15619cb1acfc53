// MS-DOS directory search: find first / find next with an attribute mask, with the
// wildcard rules of DOS.
#pragma once

#include <cstdint>
#include <memory>

#include "dos/dos_path.h"

namespace dos {

constexpr unsigned char kAttrReadOnly = 0x01;
constexpr unsigned char kAttrHidden = 0x02;
constexpr unsigned char kAttrSystem = 0x04;
constexpr unsigned char kAttrVolume = 0x08;
constexpr unsigned char kAttrDirectory = 0x10;
constexpr unsigned char kAttrArchive = 0x20;
// Every entry but hidden and system files and the volume label.
constexpr unsigned char kFindVisible = 0xF1;

// An 8.3 name with its zero byte.
constexpr int kNameSize = 13;

struct FindState;  // the rest of a search; owned by the FindBlock

struct FindBlock {
  unsigned char attrib = 0;   // attribute of the entry found
  uint32_t size = 0;          // file size in bytes
  char name[kNameSize] = {};  // 8.3 name, upper case, code page 932
  std::unique_ptr<FindState> state;
  FindBlock();
  ~FindBlock();
};

// Starts a search for path (a DOS path whose last component may hold ? and *) and
// reports the first match in block. Normal files are always found; hidden, system and
// directory entries only when their bit is in attrib. Host names that are not valid
// DOS 8.3 names after conversion to code page 932, and names beginning with ".", are
// never found. Entries come in host directory order (on a disk image, in the order of
// its directory, with the names exactly as stored there). A path without wildcards in
// its last component is a file looked for by its name: on a floppy drive holding a disk
// set, the disk that holds it is put in first. Returns 0, or -1 when nothing
// matches (or the directory cannot be read).
int findfirst(const char* path, FindBlock* block, int attrib);
// The next match of the search started in block: 0, or -1 at the end.
int findnext(FindBlock* block);

// Where the file a findfirst by name (no wildcard in its last component) matched lies,
// as dos::ResolvePath resolves that path on the disk now in its drive: a caller that
// goes on to use the file needs no second lookup. False after a search by a pattern and
// when nothing matched.
bool FoundPath(const FindBlock& block, ResolvedPath& out);

// The DOS match of an 8.3 name against a pattern: both are spread into the 11-byte
// form of a directory entry (name padded to 8, extension to 3 with blanks; "*" fills
// the rest of its part with "?"), then "?" matches any byte, a blank included, and the
// other bytes must be equal without regard to ASCII case. So "INDEX???.TXT" matches
// "INDEX.TXT" as well as "INDEX001.TXT".
bool WildcardMatch(const char* pattern, const char* name);

}  // namespace dos
