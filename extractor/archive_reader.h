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

  bool operator==(const MemberInfo&) const = default;
};

// Lines for standard error that come with a run: the names restored with %XX bytes.
using Notes = std::vector<std::string>;

struct ArchiveReader {
  const char* name;            // the format, as the archivers' table names it: "LZH"
  const char* not_recognised;  // the reason when Recognise says no
  // Whether the archive looks like one of the format (its first header, its end
  // record): a quick look before anything else. The other entries read every header
  // and refuse what they find wrong.
  bool (*Recognise)(const ArchiveFile& archive);
  // The selected members, in the order of the archive.
  Result (*List)(const ArchiveFile& archive, const Request& request, std::vector<MemberInfo>& members, Notes& notes);
  // Extracts the selected members into target.
  Result (*Extract)(const ArchiveFile& archive, const Request& request, TargetFolder& target, Notes& notes);
  // Decodes the selected members and checks their lengths and CRCs, writing nothing.
  Result (*Test)(const ArchiveFile& archive, const Request& request, Notes& notes);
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
  std::string staged;       // the plain name an outside decoder sees it under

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
};

// Whether a Unix (or OS-9) mode is that of a file or a folder, or says no type at all.
bool FileOrFolderMode(unsigned mode);

// Where a member lands in the target: its path with x, its last component with e.
std::span<const std::string> TargetPath(const Request& request, const ArchiveMember& m);

// A selected folder member: made in target with x (one whose name leaves nothing is
// the target itself); nothing with e, nor when testing (target null).
Result MakeFolder(const Request& request, const ArchiveMember& m, TargetFolder* target);

// The entries a reader's row takes from its own two functions: Read, which reads every
// member header (refusing the archive as a whole when one is wrong), and Decode, which
// extracts the selected members into target, or tests them when target is null.
template <typename Member, Result (*Read)(const ArchiveFile&, std::vector<Member>&, Notes&)>
Result ListWith(const ArchiveFile& archive, const Request& request, std::vector<MemberInfo>& listed, Notes& notes) {
  std::vector<Member> members;
  if (Result r = Read(archive, members, notes); !r.ok()) return r;
  for (const ArchiveMember& m : members) {
    if (Selected(request, m.shown)) listed.push_back({m.shown, m.size, m.method_name, m.directory});
  }
  return {};
}
template <Result (*Decode)(const ArchiveFile&, const Request&, TargetFolder*, Notes&)>
Result ExtractWith(const ArchiveFile& archive, const Request& request, TargetFolder& target, Notes& notes) {
  return Decode(archive, request, &target, notes);
}
template <Result (*Decode)(const ArchiveFile&, const Request&, TargetFolder*, Notes&)>
Result TestWith(const ArchiveFile& archive, const Request& request, Notes& notes) {
  return Decode(archive, request, nullptr, notes);
}

// Where a member's decoded bytes go: a new file at path in target, put in place only
// when whole (extracting), or nowhere when target is null (testing).
class MemberOutput {
 public:
  MemberOutput(TargetFolder* target, std::span<const std::string> path) : target_(target), path_(path) {}

  // Starts the file (its folders made as needed).
  Result Open() { return target_ != nullptr ? target_->CreateFile(path_, file_) : Result{}; }
  Result Write(std::span<const unsigned char> data) { return target_ != nullptr ? file_.Write(data) : Result{}; }
  // Sets the modification time (when not 0) and puts the file in place.
  Result Commit(std::time_t mtime) { return target_ != nullptr ? file_.Commit(mtime) : Result{}; }

 private:
  TargetFolder* target_;
  std::span<const std::string> path_;
  PendingFile file_;
};

}  // namespace extractor
