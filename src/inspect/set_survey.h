// A backup disk set as it lies in the source drives, surveyed without a prompt and
// without writing anything: each disk in view in disk number order, each directory its
// index files list with its archive or the parts of a split one and the disks holding
// them, and what is missing or cannot be read. Texts are code page 932 but for host
// paths, which are the host's own (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An archive, or one part of a split archive, on a disk in view.
struct SurveyPiece {
  std::string Name;  // B0000012.LZH, B0000012.002
  int16_t Part = 0;  // 0 for a whole archive
  uint32_t Size = 0;
  int Disk = -1;  // its disk: an index into SetSurvey::Disks
};

// A member of an archive, as its archiver listed, tested or would extract it.
struct SurveyMember {
  std::string Path;    // its restored path, UTF-8, '/' between folders
  uint64_t Size = 0;   // (listed)
  std::string Date;    // YYYY-MM-DD HH:MM:SS, or - (listed)
  std::string Method;  // (listed)
  std::string Action;  // OK or FAILED (tested); new, identical, kept, replaced, refused (dry run)
  std::string Reason;  // why it failed or was refused
};

struct SurveyDirectory {
  std::string Recorded;             // the path as the index file recorded it (C:\DOC\MEMO)
  std::string Target;               // the folder of the restore drive it restores into (A:\DOC\MEMO\)
  std::string Entry;                // the directory entry: archive name, separator, target
  std::string Archive;              // the archive's name (B0000012.LZH)
  std::vector<SurveyPiece> Pieces;  // the archive, or its parts in order
  uint64_t Size = 0;                // of the archive, or of its parts together
  std::string Problem;              // why it cannot be restored whole; empty when it can
  // Filled by the inspections that ask the archiver: its members, and why they could not
  // be had (the archiver's status or failure; empty when they were).
  std::vector<SurveyMember> Members;
  std::string MembersProblem;
  std::string HostTarget;                  // the target's host folder (dry run)
  std::vector<std::string> FoldersToMake;  // the host folders a restore would make (dry run)
};

struct SurveyDisk {
  int16_t Number = 0;   // nnn of its INDEXnnn.TXT, 0 for a disk without one
  char Drive = 0;       // its drive letter
  int16_t SetDisk = 0;  // its place in the drive's set
  std::string Where;    // its image file or folder (host path)
  std::string IndexName;
  std::string Problem;  // why it or its index file cannot be read; empty when it can
  std::vector<SurveyDirectory> Directories;
};

struct SetSurvey {
  std::vector<SurveyDisk> Disks;
  std::vector<int16_t> MissingNumbers;  // disk numbers below the highest that no disk holds
  std::vector<std::string> Problems;    // each problem in a line, for the end of a report
  int DirectoryCount = 0;
  int PieceCount = 0;
  uint64_t Bytes = 0;
};

// Surveys every disk of each source drive's set (the disk now in each drive for a drive
// without one). Every drive keeps the disk that was in it.
void SurveyDiskSet(SetSurvey& survey);

// "DISK001.hdm" for disk i of the survey: the last component of where it is.
std::string DiskLabel(const SetSurvey& survey, int i);
