#include "options/option_file.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/directories.h"
#include "common/file_replace.h"
#include "common/program_state.h"
#include "dos/dos_env.h"
#include "dos/dos_file.h"
#include "options/archivers.h"
#include "options/options.h"
#include "options/switches.h"
#include "text/sjis.h"

namespace {

constexpr int kLineMax = 255;
constexpr int kDriveLineMax = 5;
constexpr char kDefaultOptionFileName[] = "MIRALOFT.OPT";

// The lines of a text stream in pieces of at most kLineMax bytes without their newline.
// A longer line comes in several pieces, cut where no double-byte character is split.
class LineReader {
 public:
  explicit LineReader(dos::File* file) : file_(file) {}

  // The next piece into line; false at the end of the stream.
  bool Next(char (&line)[kLineMax + 1]) {
    int n = 0;
    bool pending_lead = false;  // the last byte stored starts a double-byte character
    bool got = false;
    if (carry_ >= 0) {
      line[n++] = static_cast<char>(carry_);
      pending_lead = true;
      carry_ = -1;
      got = true;
    }
    while (n < kLineMax) {
      const int c = dos::fgetc(file_);
      if (c == EOF) break;
      got = true;
      if (c == '\n') break;
      line[n++] = static_cast<char>(c);
      pending_lead = !pending_lead && sjis::IsLead(static_cast<unsigned char>(c));
    }
    if (n == kLineMax && pending_lead) carry_ = static_cast<unsigned char>(line[--n]);
    line[n] = '\0';
    return got;
  }

 private:
  dos::File* file_;
  int carry_ = -1;  // a lead byte held over for the next piece
};

// Opens path for reading when it fits a path field; it then becomes OptionFilePath.
dos::File* OpenAsOptionFile(std::string_view path) {
  if (path.size() > static_cast<size_t>(kPathMax)) return nullptr;
  const std::string p(path);
  dos::File* f = dos::fopen(p.c_str(), "r");
  if (f) SetText(Options.OptionFilePath, kPathMax, p.c_str());
  return f;
}

dos::File* FindOptionFile(char** argv) {
  if (dos::File* f = dos::fopen(Options.OptionFilePath, "r")) return f;
  if (const char* env = dos::getenv("MIRALOFT")) {
    std::string path = env;
    if (sjis::EndsInBackslash(path)) path += kDefaultOptionFileName;
    if (dos::File* f = OpenAsOptionFile(path)) return f;
  }
  if (dos::File* f = OpenAsOptionFile(kDefaultOptionFileName)) return f;
  char own[kPathMax + 1];
  if (argv && argv[0] && OptionPathOfProgram(argv[0], own)) return OpenAsOptionFile(own);
  return nullptr;
}

bool PutLine(dos::File* f, const char* head, const char* text) {
  return dos::fputs(head, f) != EOF && dos::fputs(text, f) != EOF && dos::fputs("\n", f) != EOF;
}

bool WriteLines(dos::File* f, std::span<char* const> restore_entries) {
  bool ok = PutLine(f, "-b", Options.KestovanCommand) && PutLine(f, "-r", Options.RIDirectory) &&
            PutLine(f, "-w", Options.WorkDirectory);
  const ArchiverRow& row = ArchiverTable[IsArchiverKind(Options.Archiver) ? Options.Archiver : kDefaultArchiver];
  const char archiver[] = {'-', row.FileLetter, '\0'};
  ok = ok && PutLine(f, archiver, row.Kind == Custom ? Options.CustomArchiver : "");
  for (int i = 0; ok && i < Options.SourceDriveCount && i < kSourceDriveMax; ++i) {
    ok = PutLine(f, "", Options.SourceDrives[i]);
  }
  ok = ok && PutLine(f, "", Options.RestoreDrive);
  if (ok && !restore_entries.empty()) {
    ok = PutLine(f, "#", "");
    for (size_t i = 0; ok && i < restore_entries.size(); ++i) {
      if (restore_entries[i]) ok = PutLine(f, "", restore_entries[i]);
    }
  }
  return ok;
}

}  // namespace

bool OptionPathOfProgram(const char* program, char* out) {
  const std::string_view p(program);
  if (p.size() < 3) return false;
  const size_t keep = p.size() - 3;
  if (sjis::FitPrefix(p, keep) != keep || keep + 3 > static_cast<size_t>(kPathMax)) return false;
  std::memcpy(out, p.data(), keep);
  std::memcpy(out + keep, "OPT", 4);
  return true;
}

void ReadOptionFile(char** argv) {
  const dos::FilePtr file(FindOptionFile(argv));
  if (!file) return;

  char drives[kDriveLineMax][kLineMax + 1];
  int k = 0;
  LineReader reader(file.get());
  char line[kLineMax + 1];
  while (reader.Next(line)) {
    const auto first = static_cast<unsigned char>(line[0]);
    if (first == '-' || first == '/') {
      if (line[1] != '\0') ApplySwitch(line[1], line + 2, SwitchSource::kOptionFile);
    } else if (first >= 0x41 && first <= 0x7F) {
      if (k == kDriveLineMax) FatalError("ドライブの指定が多過ぎます。");
      if (sjis::EndsInLoneLead(line)) FatalError(kBadDriveMessage);  // no drive or directory
      std::memcpy(drives[k++], line, sizeof line);
    } else if (first == '#' && line[1] == '\0') {
      break;  // the restore index section: nothing after it is a setting
    }
  }
  // Without drive lines the drives keep what they had.
  if (k >= 1) {
    for (int i = 0; i < k - 1; ++i) SetText(Options.SourceDrives[i], kPathMax, drives[i]);
    Options.SourceDriveCount = static_cast<int16_t>(k - 1);
    SetText(Options.RestoreDrive, kPathMax, drives[k - 1]);
  }
}

int16_t WriteOptionFile(std::span<char* const> restore_entries) {
  // A relative OptionFilePath names a file in the start directory.
  ReturnToStartDirectory();
  const int16_t result =
      ReplaceFile(Options.OptionFilePath, [&](dos::File* f) { return WriteLines(f, restore_entries); });
  GoToDirectory(Options.WorkDirectory);
  return result;
}
