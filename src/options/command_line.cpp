#include "options/command_line.h"

#include <cstring>
#include <string>

#include "host/sjis.h"
#include "options/option_file.h"
#include "options/options.h"
#include "shell/lifecycle.h"

namespace {

constexpr int kDriveArgumentMax = 5;
constexpr char kDefaultOptionFileName[] = "MIRALOFT.OPT";

bool IsSwitch(const char* arg) { return arg[0] == '-' || arg[0] == '/'; }

}  // namespace

void SetDirectory(char* field, int max, const char* value) {
  SetText(field, max, value);
  if (AppendBackslash(field, max)) return;
  const size_t n = sjis::FitPrefix(field, static_cast<size_t>(max - 1));
  field[n] = '\\';
  field[n + 1] = '\0';
}

void ApplySwitch(char letter, const char* value, SwitchSource source) {
  const bool from_file = source == SwitchSource::kOptionFile;
  switch (letter) {
    case 'A':
    case 'a':
      if (value[0] == '\0') FatalError("アーカイバの指定が違います。");
      Options.Archiver = Custom;
      SetText(Options.CustomArchiver, kCustomArchiverMax, value);
      break;
    case 'B':
    case 'b':
      SetText(Options.KestovanCommand, kKestovanCommandMax, value);
      break;
    case 'H':
    case 'h':
      Options.Archiver = LHARC;
      break;
    case 'K':
    case 'k':
      Options.Archiver = PKUNPAK;
      break;
    case 'L':
    case 'l':
      Options.Archiver = LARC;
      break;
    case 'M':
    case 'm':
      if (!from_file) Options.MenuMode = 1;
      break;
    case 'O':
    case 'o':
      if (from_file) break;
      if (value[0] == '\0') FatalError("オプションファイルの指定が違います。");
      if (sjis::EndsInBackslash(value)) {
        SetText(Options.OptionFilePath, kPathMax, (std::string(value) + kDefaultOptionFileName).c_str());
      } else {
        SetText(Options.OptionFilePath, kPathMax, value);
      }
      break;
    case 'R':
    case 'r':
      if (value[0] == '\0') FatalError("ＲＩディレクトリの指定が違います。");
      SetDirectory(Options.RIDirectory, kPathMax, value);
      break;
    case 'W':
    case 'w':
      if (value[0] == '\0') FatalError("ワークドライブの指定が違います。");
      SetDirectory(Options.WorkDirectory, kPathMax, value);
      break;
    case 'Z':
    case 'z':
      Options.Archiver = PKUNZIP;
      break;
    default:
      break;  // unknown letters, and a lone "-" or "/", are ignored
  }
}

void ParseCommandLine(int16_t argc, char** argv) {
  if (argc > 1) {
    int drives = 0;
    for (int i = 1; i < argc; ++i) {
      const char* arg = argv[i];
      if (!IsSwitch(arg)) {
        ++drives;
      } else if (arg[1] != '\0') {
        ApplySwitch(arg[1], arg + 2, SwitchSource::kCommandLine);
      }
    }
    if (drives == 0) {
      Options.MenuMode = 1;
    } else if (drives > kDriveArgumentMax) {
      FatalError("ドライブの指定が多過ぎます。");
    } else {
      // The drives are the last arguments, whatever they are: the restore drive last,
      // the source drives before it, nearest first.
      SetText(Options.RestoreDrive, kPathMax, argv[argc - 1]);
      for (int j = 0; j < drives - 1; ++j) SetText(Options.SourceDrives[j], kPathMax, argv[argc - 2 - j]);
      Options.SourceDriveCount = static_cast<int16_t>(drives - 1);
      Options.MenuMode = 0;
    }
  }
  ReadOptionFile(argv);
}
