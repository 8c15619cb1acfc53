/*
 * Holds the one Options record that the switches, the option file and the defaults all write.
 * SetText and AppendBackslash change its text fields without overrunning them or splitting a
 * double-byte character. IsDriveValue and FitsOptionFile only judge a value, so callers ask them
 * before storing it.
 */
#include "options/options.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/program_state.h"
#include "text/sjis.h"

OptionsRecord Options = {
    .Archiver = kDefaultArchiver,
    .CustomArchiver = "                    ",  // 20 blanks until a custom archiver is set
    .KestovanCommand = "KESTOVAN",
    .RestoreDrive = "",
    .SourceDrives = {},
    .SourceDriveCount = 0,
    .WorkDirectory = "\\",
    .RIDirectory = "",
    .MenuMode = 1,
    .OptionFilePath = "",
};

const unsigned char* DriveTypeList = nullptr;

namespace {

constexpr unsigned char kClassMask = 0xF0;

// Only the high four bits decide: 0x81 gives 0x80 and is fixed, 0x91 gives 0x90 and is not.
constexpr bool IsFixedDisk(unsigned char device_unit) {
  const unsigned char cls = device_unit & kClassMask;
  return cls == 0x20 || cls == 0x80 || cls == 0xA0;
}

}  // namespace

bool SetText(char* field, int max, const char* src) {
  const std::string_view s(src);
  const size_t n = sjis::FitPrefix(s, static_cast<size_t>(max));
  std::memcpy(field, s.data(), n);
  field[n] = '\0';
  return n == s.size();
}

bool AppendBackslash(char* field, int max) {
  if (sjis::EndsInBackslash(field)) return true;
  if (sjis::EndsInLoneLead(field)) return false;
  const size_t n = std::strlen(field);
  // max leaves out the zero: with max 128, a field of 127 bytes still takes the backslash and one
  // of 128 does not.
  if (n + 1 > static_cast<size_t>(max)) return false;
  field[n] = '\\';
  field[n + 1] = '\0';
  return true;
}

bool FitsOptionFile(std::string_view value) { return value.find_first_of("\x1A\r\n") == std::string_view::npos; }

bool IsDriveValue(std::string_view value) {
  if (value.empty() || value.size() > static_cast<size_t>(kPathMax)) return false;
  const auto first = static_cast<unsigned char>(value[0]);
  return first >= 0x41 && first <= 0x7F && !sjis::EndsInLoneLead(value) && FitsOptionFile(value);
}

void SetDefaultOptions() {
  Options.MenuMode = 1;
  Options.Archiver = kDefaultArchiver;
  SetText(Options.WorkDirectory, kPathMax, "\\");

  const std::string ri = std::string(1, static_cast<char>('A' + StartDrive)) + ":" + StartDirectory;
  SetText(Options.RIDirectory, kPathMax, ri.c_str());
  AppendBackslash(Options.RIDirectory, kPathMax);

  SetText(Options.KestovanCommand, kKestovanCommandMax, "KESTOVAN");
  // Both are emptied before the scan below, which appends at SourceDriveCount and takes an empty
  // RestoreDrive to mean no fixed disk found yet.
  Options.SourceDriveCount = 0;
  Options.RestoreDrive[0] = '\0';

  // A drive's place in the list gives its letter, so index 2 is C:, and a zero byte ends the list.
  for (int i = 0; DriveTypeList && DriveTypeList[i] != 0; ++i) {
    const char drive[3] = {static_cast<char>('A' + i), ':', '\0'};
    if (IsFixedDisk(DriveTypeList[i])) {
      if (Options.RestoreDrive[0] == '\0') SetText(Options.RestoreDrive, kPathMax, drive);
    } else if (Options.SourceDriveCount < kSourceDriveMax) {
      // A fifth removable drive has no place in the list and is passed over.
      SetText(Options.SourceDrives[Options.SourceDriveCount++], kPathMax, drive);
    }
  }
}
