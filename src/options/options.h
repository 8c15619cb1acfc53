// The settings record and its defaults.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/sizes.h"

// The rows of ArchiverTable (options/archivers.h).
enum ArchiverKind : int16_t { LHARC = 0, LARC = 1, PKUNPAK = 2, PKUNZIP = 3, Custom = 4 };
constexpr ArchiverKind kDefaultArchiver = LHARC;

constexpr int kCustomArchiverMax = 20;
constexpr int kKestovanCommandMax = 127;
constexpr int kSourceDriveMax = 4;

struct OptionsRecord {
  ArchiverKind Archiver;
  char CustomArchiver[kCustomArchiverMax + 1];
  char KestovanCommand[kKestovanCommandMax + 1];
  char RestoreDrive[kPathMax + 1];
  char SourceDrives[kSourceDriveMax][kPathMax + 1];
  int16_t SourceDriveCount;
  char WorkDirectory[kPathMax + 1];
  char RIDirectory[kPathMax + 1];
  int16_t MenuMode;
  char OptionFilePath[kPathMax + 1];
};

extern OptionsRecord Options;

// The drive-type list the defaults are made from (the PC-98 list of the host).
extern const unsigned char* DriveTypeList;

// Every field but OptionFilePath and CustomArchiver to its default, from DriveTypeList,
// StartDrive and StartDirectory.
void SetDefaultOptions();

// Copies src into a field of capacity max bytes (without the zero), cut at a
// character boundary when it is longer. Returns false when it was cut.
bool SetText(char* field, int max, const char* src);

// Appends a backslash to a directory field of capacity max unless it ends in one
// (decided double-byte aware). Returns false when there was no room, or when the field
// ends in a lone lead byte (sjis::EndsInLoneLead), which a backslash would complete.
bool AppendBackslash(char* field, int max);

// True when value can be written into the option file and read back as it is: it holds
// none of the bytes that end the file's text or its lines (Ctrl-Z, CR, LF).
bool FitsOptionFile(std::string_view value);

// The message of a drive argument or value that cannot be a drive.
inline constexpr char kBadDriveMessage[] = "ドライブの指定が違います。";

// True when value can be a source or restore drive: it begins with a byte from 41h to
// 7Fh (what the option file reads back as a drive line), does not end in a lone lead
// byte, fits the option file and fits a drive field.
bool IsDriveValue(std::string_view value);
