#include "options/switches.h"

#include <string>

#include "common/program_state.h"
#include "options/archivers.h"
#include "options/options.h"
#include "text/sjis.h"

namespace {

constexpr char kDefaultOptionFileName[] = "MIRALOFT.OPT";

// Chooses row's archiver; Custom's takes value as its command.
void SetArchiver(const ArchiverRow& row, const char* value, bool fits) {
  // Cut short, an archiver command would run something else: refused like an empty one.
  if (row.Kind == Custom && (value[0] == '\0' || !fits || !SetText(Options.CustomArchiver, kCustomArchiverMax, value)))
    FatalError("アーカイバの指定が違います。");
  Options.Archiver = row.Kind;
}

}  // namespace

bool SetDirectory(char* field, int max, const char* value) {
  return SetText(field, max, value) && AppendBackslash(field, max);
}

void ApplySwitch(char letter, const char* value, SwitchSource source) {
  const bool from_file = source == SwitchSource::kOptionFile;
  // What the option file could not give back (a Ctrl-Z, a line break) is refused as it
  // enters, or a save would leave a file that no longer reads.
  const bool fits = from_file || FitsOptionFile(value);
  switch (letter) {
    case 'B':
    case 'b':
      if (!fits) FatalError("ＫＥＳＴＯＶＡＮの指定が違います。");
      SetText(Options.KestovanCommand, kKestovanCommandMax, value);
      break;
    case 'M':
    case 'm':
      if (!from_file) Options.MenuMode = 1;
      break;
    case 'O':
    case 'o':
      if (from_file) break;
      if (value[0] == '\0' || sjis::EndsInLoneLead(value) ||
          !SetText(Options.OptionFilePath, kPathMax,
                   sjis::EndsInBackslash(value) ? (std::string(value) + kDefaultOptionFileName).c_str() : value))
        FatalError("オプションファイルの指定が違います。");
      break;
    case 'R':
    case 'r':
      if (value[0] == '\0' || !fits || !SetDirectory(Options.RIDirectory, kPathMax, value))
        FatalError("ＲＩディレクトリの指定が違います。");
      break;
    case 'W':
    case 'w':
      if (value[0] == '\0' || !fits || !SetDirectory(Options.WorkDirectory, kPathMax, value))
        FatalError("ワークドライブの指定が違います。");
      break;
    default:
      // The archivers' letters; others, and a lone "-" or "/", are ignored.
      if (const ArchiverRow* row = ArchiverOfSwitch(letter)) SetArchiver(*row, value, fits);
      break;
  }
}
