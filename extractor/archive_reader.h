// One interface for the archive formats, as libarchive has: each format's reader says
// whether it recognises an archive, lists its members, extracts them and tests them.
// readers.cpp registers the readers, one row each, and the archivers that choose them;
// a new format is a reader file of its own and its row there.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "failure.h"
#include "names.h"
#include "safe_writer.h"

namespace extractor {

// An archive open for reading.
struct ArchiveFile {
  Fd fd;
  uint64_t size = 0;
};

// A member as a listing shows it.
struct MemberInfo {
  std::string name;    // its restored path: UTF-8, '/' between components
  uint64_t size = 0;   // unpacked
  std::string method;  // as its format names it: "-lh5-", "deflated", "squeezed"
  bool folder = false;
  std::string stamp;  // the stored date and time, "YYYY-MM-DD HH:MM:SS"; "-" for none

  bool operator==(const MemberInfo&) const = default;
};

// Lines for standard error that come with a run: the names restored with %XX bytes.
using Notes = std::vector<std::string>;

class MemberSink;
class StagedCopy;

struct ArchiveReader {
  const char* name;            // the format, as the archivers' table names it: "LZH"
  const char* not_recognised;  // the reason when Recognise says no
  // Whether the archive looks like one of the format (its first header, its end
  // record): a quick look before anything else. The other entries read every header
  // and refuse what they find wrong.
  bool (*Recognise)(const ArchiveFile& archive);
  // The selected members, in the order of the archive.
  Result (*List)(const ArchiveFile& archive, const Request& request, std::vector<MemberInfo>& members, Notes& notes);
  // Decodes the selected members, checking their lengths and CRCs, into sink: written
  // into the target (x, e), only checked (t) or compared with the target (d).
  Result (*Decode)(const ArchiveFile& archive, const Request& request, MemberSink& sink, Notes& notes);
};

// The registry (readers.cpp): the reader of the format name ("LZH"), and the reader of
// the archiver name (upper case, without .EXE: "LHARC"); null for none.
const ArchiveReader* ReaderNamed(std::string_view name);
const ArchiveReader* ReaderForArchiver(std::string_view name);
// Every registered reader.
std::span<const ArchiveReader* const> Readers();
// The archivers' names for a message: "LHARC, LARC, LHA, PKUNPAK or PKUNZIP".
std::string ArchiverNames();

// Opens the archive at path for reader: kUsage with the system's reason when it cannot
// be opened, kDamaged with the reader's reason when it does not recognise it.
Result OpenArchive(const std::string& path, const ArchiveReader& reader, ArchiveFile& archive);

// What every reader keeps of a member.
struct ArchiveMember {
  MemberName name;
  std::string shown;  // name.Joined(): for messages, patterns and listings
  bool directory = false;
  uint64_t size = 0;        // unpacked
  std::string method_name;  // as a listing shows it
  std::string stamp;        // as a listing shows it: DosStamp, HostStamp
  std::string staged;       // the plain name an outside decoder sees it under
  size_t number = 0;        // its place in the archive, from 0
  // For a member known only by where it stood, its header damaged: why (shown then
  // says where it stood). Decoding reports it lost; a listing refuses the archive.
  std::string damaged;

  // Sets name and shown from the stored bytes (code page 932; dos_made: see
  // DecodeMemberName).
  void SetName(std::string_view raw, bool dos_made);
  // The same from a name stored as UTF-8 (a ZIP member flagged so).
  void SetUtf8Name(std::string_view raw);
  // shown, or "(no name)" when nothing of the name is left: how refusals name it.
  std::string Described() const;
  // kDamaged for a file whose name leaves nothing (a folder's is the target itself).
  Result NameUsable() const;
  // Adds the note of a name restored with %XX bytes.
  void NoteName(Notes& notes) const;
  // Its path in a listing or a report line: shown, a folder's with '/' after it ("./"
  // for the target itself).
  std::string Listed() const;
};

// A stored DOS date and time (local time) as a listing shows it; "-" when the date is 0.
std::string DosStamp(unsigned date, unsigned time);
// A host time in local time, as the same; "-" for 0.
std::string HostStamp(std::time_t time);

// Whether a Unix (or OS-9) mode is that of a file or a folder, or says no type at all.
bool FileOrFolderMode(unsigned mode);

// Where a member lands in the target: its path with x, its last component with e.
std::span<const std::string> TargetPath(const Request& request, const ArchiveMember& m);

// Where a selected folder member is made: its path with x (none when its name leaves
// nothing: the target itself), nowhere with e.
std::span<const std::string> FolderPath(const Request& request, const ArchiveMember& m);

// What becomes of the members a reader decodes, one kind for each command (sinks.h):
// written into the target (x, e), only checked (t), or compared with what the target
// holds (d). The readers' code is the same for all of them.
class MemberSink {
 public:
  virtual ~MemberSink() = default;

  // Before anything is decoded: whether the members' stated bytes fit.
  virtual Result HasRoomFor(uint64_t /*bytes*/) { return {}; }
  // A selected folder member, made at path (nothing when empty).
  virtual Result Folder(std::span<const std::string> path) = 0;
  // A file member decoded here: Open starts it at path in the target, Write takes its
  // bytes in turn, Commit ends it when it is whole (with mtime, when not 0).
  virtual Result Open(std::span<const std::string> path) = 0;
  virtual Result Write(std::span<const unsigned char> data) = 0;
  virtual Result Commit(std::time_t mtime) = 0;
  // How the member m ended (r: fine, or why not). What it returns ends the run when
  // not ok: extracting stops at the first failure, testing reports each member and
  // goes on.
  virtual Result Done(const ArchiveMember& m, Result r) = 0;

  // The outside decoders (staging.h): whether they decode into a staging folder
  // (true) or only test the copy; where the copy is made; whether a failed run fails
  // every member handed to it (extracting: none of them is restored) or only those
  // its output names; and a member the decoder left in the staging folder as name,
  // for path.
  virtual bool Decodes() const = 0;
  virtual Result StageCopy(StagedCopy& copy, const char* name, size_t members) = 0;
  virtual bool FailsAsAWhole() const = 0;
  virtual Result TakeStaged(int staging_fd, const std::string& name, const ArchiveMember& m,
                            std::span<const std::string> path, std::time_t mtime) = 0;
};

// The List entry a reader's row takes from its function Read, which reads every member
// header (refusing the archive as a whole when one is wrong).
template <typename Member, Result (*Read)(const ArchiveFile&, std::vector<Member>&, Notes&)>
Result ListWith(const ArchiveFile& archive, const Request& request, std::vector<MemberInfo>& listed, Notes& notes) {
  std::vector<Member> members;
  if (Result r = Read(archive, members, notes); !r.ok()) return r;
  for (const ArchiveMember& m : members) {
    if (!m.damaged.empty()) return Fail(kDamaged, m.damaged);
    if (Selected(request, m.shown)) listed.push_back({m.shown, m.size, m.method_name, m.directory, m.stamp});
  }
  return {};
}

}  // namespace extractor
