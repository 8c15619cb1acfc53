// The sinks the readers decode into, one for each kind of command: x and e write the
// members into the target; t only checks them; d compares each with what stands at its
// path in the target, writing nothing. t and d report each member in a line for
// standard output and go on after a failure.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "failure.h"
#include "safe_writer.h"

namespace extractor {

// x and e: each member into target as the readers decode it. A damaged member (kDamaged:
// a CRC error, data the decoder cannot read, cut short) is lost, leaving no file, and
// the run goes on with the next; any other failure ends it.
class ExtractSink : public MemberSink {
 public:
  explicit ExtractSink(TargetFolder& target) : target_(target) {}

  // A member lost: its path as shown and why.
  struct Lost {
    std::string shown;
    std::string reason;
    size_t number;  // its place in the archive
  };
  const std::vector<Lost>& lost() const { return lost_; }

  Result HasRoomFor(uint64_t bytes) override { return target_.HasRoomFor(bytes); }
  Result Folder(std::span<const std::string> path) override;
  Result Open(std::span<const std::string> path) override;
  Result Write(std::span<const unsigned char> data) override { return file_->Write(data); }
  Result Commit(std::time_t mtime) override { return file_->Commit(mtime); }
  Result Done(const ArchiveMember& m, Result r) override;
  bool Decodes() const override { return true; }
  Result StageCopy(StagedCopy& copy, const char* name, size_t members) override;
  // An outside decoder's failure may be the target's (a full disk): none of its members
  // is restored and the run ends, unless those that failed had CRC errors of their own.
  bool FailsAsAWhole() const override { return true; }
  Result TakeStaged(int staging_fd, const std::string& name, const ArchiveMember& m, std::span<const std::string> path,
                    std::time_t mtime) override;

 private:
  TargetFolder& target_;
  std::optional<PendingFile> file_;  // the member being written; removed unless committed
  std::vector<Lost> lost_;
};

// The lines of t and d, in the order of the archive, and the status they end with.
class ReportingSink : public MemberSink {
 public:
  // One line per member, "WORD<TAB>PATH" or "WORD<TAB>PATH<TAB>reason".
  std::vector<std::string> Lines() const;
  // kOk when every member decoded whole; else the status of the first that did not.
  Status status() const { return status_; }

 protected:
  // Adds the line of m, with the reason of r when it failed.
  void Report(const ArchiveMember& m, const char* word, const Result& r = {});
  // Remembers the status of a member that did not decode whole (the first one's).
  void Failed(Status status) {
    if (status_ == kOk) status_ = status;
  }

 private:
  std::vector<std::pair<size_t, std::string>> lines_;  // by the member's number
  Status status_ = kOk;
};

// t: every member decoded and checked (length and CRC), nothing written anywhere: the
// outside decoders test a copy held in memory. "OK<TAB>PATH" or
// "FAILED<TAB>PATH<TAB>reason".
class TestSink : public ReportingSink {
 public:
  Result Folder(std::span<const std::string>) override { return {}; }
  Result Open(std::span<const std::string>) override { return {}; }
  Result Write(std::span<const unsigned char>) override { return {}; }
  Result Commit(std::time_t) override { return {}; }
  Result Done(const ArchiveMember& m, Result r) override;
  bool Decodes() const override { return false; }
  Result StageCopy(StagedCopy& copy, const char* name, size_t members) override;
  bool FailsAsAWhole() const override { return false; }
  Result TakeStaged(int, const std::string&, const ArchiveMember&, std::span<const std::string>, std::time_t) override {
    return {};
  }
};

// d: every member decoded as t does and its bytes compared, as they come, with the
// file at its path in the current folder, which is only read: "new", "identical",
// "kept", "replaced" (overwrite), "refused<TAB>PATH<TAB>reason", or for a member that
// does not decode whole "FAILED<TAB>PATH<TAB>reason". The outside decoders decode into
// a private staging folder in $TMPDIR (or /tmp), removed at the end or on a signal.
class DryRunSink : public ReportingSink {
 public:
  explicit DryRunSink(bool overwrite);
  bool valid() const { return static_cast<bool>(root_); }
  int error() const { return error_; }  // why the current folder cannot be opened

  Result Folder(std::span<const std::string> path) override;
  Result Open(std::span<const std::string> path) override;
  Result Write(std::span<const unsigned char> data) override;
  Result Commit(std::time_t) override;
  Result Done(const ArchiveMember& m, Result r) override;
  bool Decodes() const override { return true; }
  Result StageCopy(StagedCopy& copy, const char* name, size_t members) override;
  bool FailsAsAWhole() const override { return false; }
  Result TakeStaged(int staging_fd, const std::string& name, const ArchiveMember& m, std::span<const std::string> path,
                    std::time_t mtime) override;

 private:
  // Looks at what stands at path (a folder's path when folder) as x would find it,
  // setting action_, or refusal_ for what x refuses; nothing is made.
  void Look(std::span<const std::string> path, bool folder);

  Fd root_;
  Fd temporary_;  // $TMPDIR, once an outside decoder needs it
  bool overwrite_;
  int error_ = 0;
  // The member in hand.
  const char* action_ = "new";
  Result refusal_;
  Fd existing_;  // the regular file there, while it may still hold the same bytes
  uint64_t existing_size_ = 0, compared_ = 0;
  std::vector<char> buffer_;
};

}  // namespace extractor
