#include "options/command_line.h"

#include "common/program_state.h"
#include "options/option_file.h"
#include "options/options.h"
#include "options/switches.h"

namespace {

constexpr int kDriveArgumentMax = 5;

bool IsSwitch(const char* arg) { return arg[0] == '-' || arg[0] == '/'; }

}  // namespace

void ParseCommandLine(int16_t argc, char** argv) {
  if (argc > 1) {
    int drives = 0;
    for (int i = 1; i < argc; ++i) {
      const char* arg = argv[i];
      if (arg[0] == '\0') continue;  // an empty argument is no drive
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
      // The drives are the last non-empty arguments, whatever they are: the restore
      // drive last, the source drives before it, nearest first. One that the option
      // file would not give back as a drive is none.
      const char* taken[kDriveArgumentMax];
      int n = 0;
      for (int i = argc - 1; i >= 1 && n < drives; --i) {
        if (argv[i][0] == '\0') continue;
        if (!IsDriveValue(argv[i])) FatalError(kBadDriveMessage);
        taken[n++] = argv[i];
      }
      SetText(Options.RestoreDrive, kPathMax, taken[0]);
      for (int j = 0; j < drives - 1; ++j) SetText(Options.SourceDrives[j], kPathMax, taken[j + 1]);
      Options.SourceDriveCount = static_cast<int16_t>(drives - 1);
      Options.MenuMode = 0;
    }
  }
  ReadOptionFile(argv);
}
