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

bool SetDirectory(char* field, int max, const char* value) {
  return SetText(field, max, value) && AppendBackslash(field, max);
}

void ApplySwitch(char letter, const char* value, SwitchSource source) {
  const bool from_file = source == SwitchSource::kOptionFile;
  switch (letter) {
    case 'A':
    case 'a':
      // Cut short, an archiver command would run something else: refused like an empty one.
      if (value[0] == '\0' || !SetText(Options.CustomArchiver, kCustomArchiverMax, value))
        FatalError("アーカイバの指定が違います。");
      Options.Archiver = Custom;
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
      if (value[0] == '\0' ||
          !SetText(Options.OptionFilePath, kPathMax,
                   sjis::EndsInBackslash(value) ? (std::string(value) + kDefaultOptionFileName).c_str() : value))
        FatalError("オプションファイルの指定が違います。");
      break;
    case 'R':
    case 'r':
      if (value[0] == '\0' || !SetDirectory(Options.RIDirectory, kPathMax, value))
        FatalError("ＲＩディレクトリの指定が違います。");
      break;
    case 'W':
    case 'w':
      if (value[0] == '\0' || !SetDirectory(Options.WorkDirectory, kPathMax, value))
        FatalError("ワークドライブの指定が違います。");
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
