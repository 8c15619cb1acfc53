/*
 * Decides what becomes of each archive member: ExtractSink writes it into the target, TestSink
 * only records whether it was read well, and DryRunSink works out what extraction would do without
 * touching the target. A member goes through Open, its data and Commit, or through TakeStaged when
 * it was unpacked into a staging folder, and Done closes it. The dry run carries its findings from
 * Look through Write and Commit to Done in action_, refusal_ and existing_.
 */
#include "sinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "names.h"
#include "staging.h"

namespace extractor {

// An empty path is the target itself, which needs no making.
Result ExtractSink::Folder(std::span<const std::string> path) {
  return path.empty() ? Result{} : target_.MakeFolders(path);
}

Result ExtractSink::Open(std::span<const std::string> path) {
  // A fresh PendingFile for each member; one left from before is destroyed here, and its temporary
  // with it.
  file_.emplace();
  return target_.CreateFile(path, *file_);
}

// Dropping file_ removes the temporary of a member that was not committed. Damage is noted in
// lost_ and answered with success, while every other status goes back unchanged.
Result ExtractSink::Done(const ArchiveMember& m, Result r) {
  file_.reset();
  if (r.status != kDamaged) return r;
  lost_.push_back({m.Described(), std::move(r.reason), m.number});
  return {};
}

Result ExtractSink::StageCopy(StagedCopy& copy, const char* name, size_t members) {
  return copy.InStagingFolder(target_.fd(), name, members);
}

Result ExtractSink::TakeStaged(int staging_fd, const std::string& name, const ArchiveMember&,
                               std::span<const std::string> path, std::time_t mtime) {
  return target_.MoveIn(staging_fd, name, path, mtime);
}

std::vector<std::string> ReportingSink::Lines() const {
  std::vector<std::pair<size_t, std::string>> sorted = lines_;
  // Members may be reported out of archive order, so lines are sorted by member number; the stable
  // sort keeps several lines of one member as they came.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (auto& [number, line] : sorted) lines.push_back(std::move(line));
  return lines;
}

// Tabs separate the fields, as in FAILED, the listed name and the reason. Printable turns control
// characters in the reason into %XX, so it cannot break the line or add a field.
void ReportingSink::Report(const ArchiveMember& m, const char* word, const Result& r) {
  std::string line = std::string(word) + "\t" + m.Listed();
  if (!r.ok()) line += "\t" + Printable(r.reason);
  lines_.emplace_back(m.number, std::move(line));
}

// A failure is recorded through Failed and in the line, but the caller gets success.
Result TestSink::Done(const ArchiveMember& m, Result r) {
  if (!r.ok()) Failed(r.status);
  Report(m, r.ok() ? "OK" : "FAILED", r);
  return {};
}

Result TestSink::StageCopy(StagedCopy& copy, const char*, size_t) { return copy.InMemory(); }

DryRunSink::DryRunSink(bool overwrite) : root_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), overwrite_(overwrite) {
  if (!root_) error_ = errno;
}

// Follows path as extraction would, but makes nothing. For a file, path must not be empty, or
// path.size() - 1 would wrap around; Open sees to that. A refusal is stored for Done to report,
// not returned.
void DryRunSink::Look(std::span<const std::string> path, bool folder) {
  // The answer that stands if the walk ends at a missing component. An empty folder path is the
  // target, which is there already.
  action_ = folder && path.empty() ? "identical" : "new";
  refusal_ = {};
  existing_ = Fd();
  existing_size_ = compared_ = 0;
  Fd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
  if (!current) {
    refusal_ = WriteFailed("the target", errno);
    return;
  }
  const size_t folders = folder ? path.size() : path.size() - 1;
  for (size_t i = 0; i < folders; ++i) {
    const Fd next(::openat(current.get(), path[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      const int error = errno;
      // Nothing there: x makes the rest.
      if (error == ENOENT) return;
      if (error == ELOOP || error == ENOTDIR) {
        refusal_ = Fail(kRefused, Shown(path.first(i + 1)) + " " + InTheWay(current.get(), path[i]));
      } else {
        refusal_ = WriteFailed(Shown(path.first(i + 1)), error);
      }
      return;
    }
    current = Fd(::fcntl(next.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) {
      refusal_ = WriteFailed(Shown(path.first(i + 1)), errno);
      return;
    }
  }
  if (folder) {
    action_ = "identical";
    return;
  }
  const std::string& name = path.back();
  struct stat there;
  if (::fstatat(current.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) refusal_ = WriteFailed(Shown(path), errno);
    return;
  }
  if (S_ISDIR(there.st_mode)) {
    refusal_ = Fail(kRefused, Shown(path) + ": " + InTheWay(current.get(), name));
    return;
  }
  // Provisional for a regular file: Commit changes it to identical when all bytes matched.
  action_ = overwrite_ ? "replaced" : "kept";
  if (S_ISREG(there.st_mode)) {
    // One that cannot be read counts as different, as x finds it.
    existing_ = Fd(::openat(current.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    existing_size_ = static_cast<uint64_t>(there.st_size);
  }
}

Result DryRunSink::Folder(std::span<const std::string> path) {
  Look(path, true);
  return {};
}

Result DryRunSink::Open(std::span<const std::string> path) {
  if (path.empty()) return Fail(kDamaged, "a member without a name");
  Look(path, false);
  return {};
}

// existing_ stays open only while everything so far has matched; closing it marks the member as
// different, and later data is passed over.
Result DryRunSink::Write(std::span<const unsigned char> data) {
  if (!existing_) return {};
  // Compared as it comes, never held whole.
  if (compared_ + data.size() > existing_size_) {
    existing_ = Fd();
    return {};
  }
  buffer_.resize(data.size());
  size_t got = 0;
  while (got < data.size()) {
    const ssize_t n =
        ::pread(existing_.get(), buffer_.data() + got, data.size() - got, static_cast<off_t>(compared_ + got));
    if (n < 0 && errno == EINTR) continue;
    // A read error or an early end leaves got short, which counts as different below.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != data.size() || std::memcmp(buffer_.data(), data.data(), data.size()) != 0) {
    existing_ = Fd();
    return {};
  }
  compared_ += data.size();
  return {};
}

Result DryRunSink::Commit(std::time_t) {
  // The sizes must agree too: a member of 8 bytes matching the start of a 10-byte file is not
  // identical. An empty member matches an empty file without any Write.
  if (existing_ && compared_ == existing_size_) action_ = "identical";
  existing_ = Fd();
  return {};
}

Result DryRunSink::Done(const ArchiveMember& m, Result r) {
  existing_ = Fd();
  // A member that failed is reported as such even when its path would have been refused as well.
  if (!r.ok()) {
    Failed(r.status);
    Report(m, "FAILED", r);
  } else if (!refusal_.ok()) {
    Report(m, "refused", refusal_);
  } else {
    Report(m, action_);
  }
  refusal_ = {};
  return {};
}

Result DryRunSink::StageCopy(StagedCopy& copy, const char* name, size_t members) {
  // The target must stay untouched, so staging goes to TMPDIR, or to /tmp when that is unset or
  // empty. The folder is opened and swept once, then used for later copies.
  if (!temporary_) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    temporary_ = Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temporary_) return WriteFailed("the temporary folder " + HostText(folder), errno);
    // What a run killed there left.
    RemoveLeftovers(temporary_.get());
  }
  return copy.InStagingFolder(temporary_.get(), name, members);
}

Result DryRunSink::TakeStaged(int staging_fd, const std::string& name, const ArchiveMember& m,
                              std::span<const std::string> path, std::time_t mtime) {
  const Fd staged(::openat(staging_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat sb;
  if (!staged || ::fstat(staged.get(), &sb) != 0) return Fail(kDamaged, m.shown + ": not extracted");
  if (!S_ISREG(sb.st_mode)) return Fail(kRefused, m.shown + ": not a regular file");
  // From here the staged file takes the same way as streamed data, so both are compared by the
  // same rules.
  if (Result r = Open(path); !r.ok()) return r;
  unsigned char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(staged.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(kDamaged, m.shown + ": " + ErrnoText(errno));
    if (n == 0) break;
    if (Result r = Write(std::span<const unsigned char>(buf, static_cast<size_t>(n))); !r.ok()) return r;
  }
  return Commit(mtime);
}

}  // namespace extractor
