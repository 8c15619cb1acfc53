// mkdiskset: writes a backup disk set as the companion backup program leaves it on its
// floppies (archives, split archive parts and one index file per disk), from a short
// description. Used by the tests and the demo; see README.md beside this file.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "common/lzh_writer.h"
#include "common/run_program.h"
#include "mkdiskset/disk_images.h"
#include "text/sjis.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    R"(usage: mkdiskset [--images=KINDS [--bad-sector=NAME]...] OUT DESCRIPTION

Writes the backup disk set that DESCRIPTION describes into the folder OUT: one folder
per disk (OUT/DISK001, OUT/DISK002, ...) with its archives B0000001.LZH, ... and its
index file INDEX001.TXT, INDEX002.TXT, ... OUT/DISKnnn must not exist yet.

--images=KINDS writes each disk as a 1.25 MB PC-98 2HD floppy image in place of a
folder: KINDS is a comma-separated list of hdm (raw), fdi, d88, imd, d88multi, nfd0 and
nfd1 (.nfd of revision 0 or 1), fdd and dim; disk n gets the n-th kind (the last one for
the disks after it), as OUT/DISKnnn.hdm and so on; the d88multi disks go one after
another into the .d88 file of the first of them.

--bad-sector=NAME marks the first data sector of the file NAME (INDEX002.TXT,
B0000003.LZH, B0000004.001, ...) bad on the image of the disk that holds it: a data
CRC error in d88, imd, nfd0 and nfd1 images, a sector missing from the map of fdd
ones; hdm, fdi and dim images have no such mark. It may be given more than once.

DESCRIPTION is a UTF-8 text file, one command per line; blank lines and lines whose
first non-blank character is # are skipped; words are separated by blanks or tabs:

  disk N                         the following directories go on disk N (1 to 999);
                                 disk N always gets an index file, even without
                                 directories; N may not be below the current disk
  dir PATH KIND SOURCE [split=N] one backed-up directory: PATH as recorded (C:\DOC
                                 or \DOC, written in Shift-JIS into the index), and
                                 its archive, made from SOURCE by KIND:
                                   zip   a ZIP of the folder SOURCE and its subfolders
                                   arc   an ARC of the files of the folder SOURCE
                                         (8.3 names; subfolders are left out)
                                   lzh   a stored LZH (level-0 headers, Shift-JIS
                                         names) of the folder SOURCE and its
                                         subfolders
                                   copy  the archive file SOURCE as it is (.LZH,
                                         .LZS, .ZIP or .ARC)
                                 SOURCE is the rest of the line and may hold blanks;
                                 a relative SOURCE is taken from the folder of
                                 DESCRIPTION. split=N stores the archive as parts of
                                 N bytes (B0000001.001, .002, ...): the first on the
                                 current disk, each further one on the next disk; the
                                 disk of the last part becomes the current disk.

An index file holds the heading line "DISK nnn" and then one line per directory that
starts on that disk: its number on the disk in four digits, the archive name, a blank
and the path (0001B0000001.ZIP C:\DOC\MEMO); every line ends in CR LF. The line of a
split archive names the archive (B0000004.LZH) and is on the disk of its first part.

Without a disk command the first directories go on disk 1. Archives are numbered
from 1 across the whole set. A disk that holds only further parts of a split archive
gets no index file unless a disk command names it.

Exit status 0 on success; 1 on an error, which leaves nothing in OUT.
)";

constexpr int kMaxDisk = 999;
constexpr long kMaxArchive = 9999999;
// A longer directory line would be read back as two pieces of 255 characters.
constexpr size_t kMaxPathBytes = 255 - 17 - 1;
constexpr int kToolSeconds = 600;

enum class Kind { kZip, kArc, kLzh, kCopy };

struct DiskCommand {
  int line = 0;
  int number = 0;
};

struct DirCommand {
  int line = 0;
  std::string path;  // Shift-JIS, as it goes into the index
  Kind kind = Kind::kCopy;
  fs::path source;
  uintmax_t split = 0;  // part size in bytes; 0 for a whole archive
};

using Command = std::variant<DiskCommand, DirCommand>;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the first blank-separated word off the front of text.
std::string_view NextWord(std::string_view& text) {
  text = Trim(text);
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text = Trim(text.substr(end));
  return word;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A recorded directory: drive letter, colon and root backslash first, or the root
// backslash first.
bool IsRecordedPath(std::string_view path) {
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && path[2] == '\\';
  return drive || (!path.empty() && path[0] == '\\');
}

// A DOS 8.3 file name of plain ASCII characters, which arc stores without asking.
bool IsDosName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      const bool reserved = std::string_view("\"*+,./:;<=>?[\\]|").find(c) != std::string_view::npos;
      if (c <= ' ' || c > '~' || reserved) return false;
    }
  }
  return true;
}

// Reads the description into commands; on an error, says where in error.
bool ParseDescription(const fs::path& file, std::vector<Command>& commands, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string_view rest = text;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  const fs::path base = file.parent_path();

  int number = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    auto fail = [&](const std::string& message) {
      error = file.string() + ":" + std::to_string(number) + ": " + message;
      return false;
    };
    std::string_view words = line;
    const std::string command = Lower(NextWord(words));
    if (command == "disk") {
      DiskCommand disk{number, 0};
      const std::string_view value = NextWord(words);
      if (!ParseNumber(value, disk.number) || disk.number < 1 || disk.number > kMaxDisk) {
        return fail("disk needs a number from 1 to 999");
      }
      if (!words.empty()) return fail("unexpected text after the disk number");
      commands.emplace_back(disk);
    } else if (command == "dir") {
      DirCommand dir;
      dir.line = number;
      const std::string_view path = NextWord(words);
      const std::string kind = Lower(NextWord(words));
      if (path.empty() || kind.empty() || words.empty()) {
        return fail("dir needs a path, a kind and a source");
      }
      if (!sjis::FromUtf8(path, dir.path)) {
        return fail("the path " + std::string(path) + " cannot be written in Shift-JIS");
      }
      if (!IsRecordedPath(dir.path)) {
        return fail("the path must begin with a drive, a colon and a backslash, or a backslash");
      }
      if (dir.path.size() > kMaxPathBytes) {
        return fail("the path is longer than " + std::to_string(kMaxPathBytes) + " bytes");
      }
      if (kind == "zip") {
        dir.kind = Kind::kZip;
      } else if (kind == "arc") {
        dir.kind = Kind::kArc;
      } else if (kind == "lzh") {
        dir.kind = Kind::kLzh;
      } else if (kind == "copy") {
        dir.kind = Kind::kCopy;
      } else {
        return fail("unknown kind " + kind + " (zip, arc, lzh or copy)");
      }
      // The source is the rest of the line, less a last word split=N.
      std::string_view source = words;
      const size_t last_blank = source.find_last_of(" \t");
      const std::string_view last = last_blank == std::string_view::npos ? source : source.substr(last_blank + 1);
      if (Lower(last).rfind("split=", 0) == 0) {
        if (!ParseNumber(last.substr(6), dir.split) || dir.split == 0) {
          return fail("split needs a part size of at least one byte");
        }
        source = last_blank == std::string_view::npos ? std::string_view() : Trim(source.substr(0, last_blank));
      }
      if (source.empty()) return fail("dir needs a source");
      dir.source = fs::path(std::string(source));
      if (dir.source.is_relative()) dir.source = base / dir.source;
      commands.emplace_back(std::move(dir));
    } else {
      return fail("unknown command " + command + " (disk or dir)");
    }
  }
  if (commands.empty()) {
    error = file.string() + ": describes no disk";
    return false;
  }
  return true;
}

// Runs argv without a shell in the folder cwd, with standard input from /dev/null and
// its output collected; true when it ends with status 0. Otherwise error says why and
// holds the start of the tool's output. A tool that asks a question it cannot get
// answered would run for ever, so it has kToolSeconds.
bool RunTool(const std::vector<std::string>& argv, const fs::path& cwd, std::string& error) {
  const tools::ProgramResult run = tools::RunProgram(argv, cwd, {}, kToolSeconds);
  if (run.status == 0) return true;
  if (run.status == 127) {
    error = "cannot run " + argv[0] + " (is it installed?)";
  } else if (run.status < 0) {
    error = argv[0] + " did not finish";
  } else {
    error = argv[0] + " failed";
  }
  if (!run.output.empty()) error += ":\n" + run.output.substr(0, 2000);
  return false;
}

// True when inner is folder or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& folder) {
  std::error_code ignored;
  const fs::path a = fs::weakly_canonical(inner, ignored);
  const fs::path b = fs::weakly_canonical(folder, ignored);
  return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

// The temporary folder in which the set is built; removed with whatever is left in
// it, so an error leaves nothing behind.
class Staging {
 public:
  explicit Staging(const fs::path& out) {
    std::string pattern = (out / ".mkdiskset-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Staging() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string DiskFolderName(int disk) {
  char name[16];
  std::snprintf(name, sizeof name, "DISK%03d", disk);
  return name;
}

// Builds the disks in the staging folder, command by command.
class DiskSetWriter {
 public:
  DiskSetWriter(const fs::path& staging, const fs::path& description, const std::vector<std::string>& kinds,
                const std::vector<std::string>& bad)
      : staging_(staging), description_(description), kinds_(kinds), bad_(bad) {}

  bool Run(const Command& command) {
    if (const auto* disk = std::get_if<DiskCommand>(&command)) return Disk(*disk);
    return Dir(std::get<DirCommand>(command));
  }

  // Writes the index files and moves the disk folders into out.
  bool Finish(const fs::path& out) {
    for (auto& [number, disk] : disks_) {
      if (!disk.named && disk.lines.empty()) continue;
      char name[20];
      std::snprintf(name, sizeof name, "INDEX%03d.TXT", number);
      std::ofstream index(staging_ / DiskFolderName(number) / name, std::ios::binary);
      index << "DISK " << DiskFolderName(number).substr(4) << "\r\n";
      for (const std::string& line : disk.lines) index << line << "\r\n";
      index.close();
      if (!index) return Fail(0, std::string(name) + " cannot be written");
    }
    std::vector<std::string> names;  // in the order written; the disks of one file once
    std::vector<std::string> marked;
    for (const auto& [number, disk] : disks_) {
      if (kinds_.empty()) break;
      const std::string folder = DiskFolderName(number);
      const std::string name = DiskName(number);
      const bool append = std::find(names.begin(), names.end(), name) != names.end();
      std::string error;
      if (!WriteDiskImage(staging_ / folder, KindOf(number), staging_ / name, append, bad_, marked, error))
        return Fail(0, error);
      fs::remove_all(staging_ / folder);
      if (!append) names.push_back(name);
    }
    for (const std::string& file : bad_) {
      if (std::ranges::find(marked, file) == marked.end())
        return Fail(0, "--bad-sector=" + file + ": no disk holds it");
    }
    if (kinds_.empty()) {
      for (const auto& [number, disk] : disks_) names.push_back(DiskName(number));
    }
    for (const std::string& name : names) {
      if (fs::exists(out / name)) return Fail(0, (out / name).string() + " exists already");
    }
    for (const std::string& name : names) {
      std::error_code error;
      fs::rename(staging_ / name, out / name, error);
      if (error) return Fail(0, (out / name).string() + ": " + error.message());
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  struct DiskState {
    bool named = false;              // a disk command names it
    std::vector<std::string> lines;  // its directory lines, without line ends
  };

  // The image kind of a disk when the set is written as images.
  const std::string& KindOf(int number) const {
    const auto at = static_cast<size_t>(std::distance(disks_.begin(), disks_.find(number)));
    return kinds_[std::min(at, kinds_.size() - 1)];
  }

  // The disk's folder, or its image when the set is written as images: the d88multi
  // disks are in the .d88 file of the first of them.
  std::string DiskName(int number) const {
    if (kinds_.empty()) return DiskFolderName(number);
    if (KindOf(number) != "d88multi") return DiskFolderName(number) + "." + ImageExtension(KindOf(number));
    for (const auto& [first, disk] : disks_) {
      if (KindOf(first) == "d88multi") return DiskFolderName(first) + ".d88";
    }
    return {};  // not reached: number is one
  }

  bool Fail(int line, const std::string& message) {
    error_ = description_.string() + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
    return false;
  }

  // The folder of a disk, made when first needed.
  bool EnsureDisk(int number, int line, fs::path& folder) {
    if (number > kMaxDisk) return Fail(line, "the set would need more than 999 disks");
    folder = staging_ / DiskFolderName(number);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return Fail(line, folder.string() + ": " + error.message());
    disks_[number];
    return true;
  }

  bool Disk(const DiskCommand& command) {
    if (command.number < current_) {
      return Fail(command.line, "disk " + std::to_string(command.number) + " comes too late: the set is at disk " +
                                    std::to_string(current_) + " already");
    }
    current_ = command.number;
    fs::path folder;
    if (!EnsureDisk(current_, command.line, folder)) return false;
    disks_[current_].named = true;
    return true;
  }

  bool Dir(const DirCommand& command) {
    if (archive_ > kMaxArchive) return Fail(command.line, "more than 9999999 archives");
    std::error_code error;
    std::string extension;
    const fs::path work = staging_ / "archives";
    fs::create_directories(work, error);
    if (error) return Fail(command.line, work.string() + ": " + error.message());

    char base[16];
    std::snprintf(base, sizeof base, "B%07ld.", archive_);
    fs::path whole;
    std::string tool_error;
    switch (command.kind) {
      case Kind::kZip: {
        if (!fs::is_directory(command.source)) {
          return Fail(command.line, command.source.string() + " is not a folder");
        }
        if (IsWithin(staging_, command.source)) {
          return Fail(command.line, "the output folder lies inside " + command.source.string());
        }
        extension = "ZIP";
        whole = work / (base + extension);
        if (!RunTool({"zip", "-q", "-r", "-D", "-X", whole.string(), "."}, command.source, tool_error)) {
          return Fail(command.line, tool_error);
        }
        break;
      }
      case Kind::kArc: {
        if (!fs::is_directory(command.source)) {
          return Fail(command.line, command.source.string() + " is not a folder");
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(command.source, error)) {
          if (!entry.is_regular_file()) continue;
          const std::string name = entry.path().filename().string();
          if (!IsDosName(name)) {
            return Fail(command.line, "ARC keeps only 8.3 names: " + entry.path().string());
          }
          files.push_back(name);
        }
        if (error) return Fail(command.line, command.source.string() + ": " + error.message());
        if (files.empty()) return Fail(command.line, command.source.string() + " holds no files");
        std::sort(files.begin(), files.end());
        extension = "ARC";
        whole = work / (base + extension);
        if (!MakeArc(command, files, base + extension, work, tool_error)) return Fail(command.line, tool_error);
        break;
      }
      case Kind::kLzh: {
        if (!fs::is_directory(command.source)) {
          return Fail(command.line, command.source.string() + " is not a folder");
        }
        std::vector<tools::LzhMember> members;
        for (const auto& entry : fs::recursive_directory_iterator(command.source, error)) {
          if (!entry.is_regular_file()) continue;
          std::string name;
          const std::string relative = entry.path().lexically_relative(command.source).string();
          if (!sjis::FromUtf8(relative, name)) {
            return Fail(command.line, "not a Shift-JIS name: " + entry.path().string());
          }
          for (size_t i = 0; i < name.size(); i += sjis::CharacterLength(name, i)) {
            if (name[i] == '/') name[i] = '\\';
          }
          if (name.size() > 250) return Fail(command.line, "name too long for LZH: " + entry.path().string());
          std::ifstream in(entry.path(), std::ios::binary);
          std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          if (!in && !in.eof()) return Fail(command.line, entry.path().string() + ": cannot be read");
          members.push_back({.name = name, .data = std::move(data)});
        }
        if (error) return Fail(command.line, command.source.string() + ": " + error.message());
        if (members.empty()) return Fail(command.line, command.source.string() + " holds no files");
        std::sort(members.begin(), members.end(),
                  [](const tools::LzhMember& a, const tools::LzhMember& b) { return a.name < b.name; });
        extension = "LZH";
        whole = work / (base + extension);
        std::ofstream out(whole, std::ios::binary);
        out << tools::LzhArchive(members);
        if (!out.flush()) return Fail(command.line, whole.string() + ": cannot be written");
        break;
      }
      case Kind::kCopy: {
        if (!fs::is_regular_file(command.source)) {
          return Fail(command.line, command.source.string() + " is not a file");
        }
        const std::string suffix = Lower(command.source.extension().string());
        if (suffix != ".lzh" && suffix != ".lzs" && suffix != ".zip" && suffix != ".arc") {
          return Fail(command.line, command.source.string() + ": not .LZH, .LZS, .ZIP or .ARC");
        }
        extension = sjis::UpperAscii(suffix.substr(1));
        whole = work / (base + extension);
        fs::copy_file(command.source, whole, error);
        if (error) return Fail(command.line, command.source.string() + ": " + error.message());
        break;
      }
    }
    const std::string name = base + extension;
    ++archive_;

    fs::path folder;
    if (!EnsureDisk(current_, command.line, folder)) return false;
    std::vector<std::string>& lines = disks_[current_].lines;
    char number[8];
    std::snprintf(number, sizeof number, "%04d", static_cast<int>((lines.size() + 1) % 10000));
    lines.push_back(number + name + " " + command.path);

    if (command.split == 0) {
      fs::rename(whole, folder / name, error);
      if (error) return Fail(command.line, name + ": " + error.message());
      return true;
    }
    return Split(command, whole, base);
  }

  // Writes the ARC named name in work from the files of the command's folder. arc
  // refuses paths longer than 84 characters, so it runs in a folder of its own holding
  // copies of the files (with their times), and gets only the bare names.
  static bool MakeArc(const DirCommand& command, const std::vector<std::string>& files, const std::string& name,
                      const fs::path& work, std::string& error) {
    const fs::path folder = work / "arc";
    std::error_code failed;
    fs::remove_all(folder, failed);
    fs::create_directory(folder, failed);
    for (const std::string& file : files) {
      if (failed) break;
      fs::copy_file(command.source / file, folder / file, failed);
      const fs::file_time_type time =
          failed ? fs::file_time_type() : fs::last_write_time(command.source / file, failed);
      if (!failed) fs::last_write_time(folder / file, time, failed);
    }
    if (failed) {
      error = folder.string() + ": " + failed.message();
      return false;
    }
    std::vector<std::string> argv = {"arc", "a", name};
    argv.insert(argv.end(), files.begin(), files.end());
    bool made = RunTool(argv, folder, error);
    // arc also ends with status 0 when it added nothing.
    if (made && !fs::is_regular_file(folder / name)) {
      error = "arc made no archive";
      made = false;
    }
    if (made) fs::rename(folder / name, work / name, failed);
    if (failed) {
      error = name + ": " + failed.message();
      made = false;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return made;
  }

  // Cuts whole into parts of command.split bytes, one per disk from the current one
  // on; the disk of the last part becomes the current disk.
  bool Split(const DirCommand& command, const fs::path& whole, const std::string& base) {
    std::ifstream in(whole, std::ios::binary);
    std::error_code error;
    const uintmax_t size = fs::file_size(whole, error);
    if (!in || error) return Fail(command.line, whole.string() + " cannot be read");
    const uintmax_t parts = std::max<uintmax_t>(1, (size + command.split - 1) / command.split);
    if (parts > 999) return Fail(command.line, "more than 999 parts");
    std::vector<char> buffer(static_cast<size_t>(std::min<uintmax_t>(command.split, 1 << 20)));
    for (uintmax_t part = 1; part <= parts; ++part) {
      fs::path folder;
      if (part > 1) ++current_;
      if (!EnsureDisk(current_, command.line, folder)) return false;
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, "%03d", static_cast<int>(part));
      std::ofstream out(folder / (base + suffix), std::ios::binary);
      for (uintmax_t left = std::min(command.split, size - (part - 1) * command.split); left > 0;) {
        const size_t chunk = static_cast<size_t>(std::min<uintmax_t>(left, buffer.size()));
        in.read(buffer.data(), static_cast<std::streamsize>(chunk));
        out.write(buffer.data(), static_cast<std::streamsize>(chunk));
        if (!in || !out) return Fail(command.line, base + suffix + " cannot be written");
        left -= chunk;
      }
      out.close();
      if (!out) return Fail(command.line, base + suffix + " cannot be written");
    }
    in.close();
    fs::remove(whole, error);
    return true;
  }

  fs::path staging_;
  fs::path description_;
  std::vector<std::string> kinds_;  // image kinds; empty: the disks are folders
  std::vector<std::string> bad_;    // files whose first data sector the images mark bad
  std::map<int, DiskState> disks_;
  int current_ = 1;
  long archive_ = 1;
  std::string error_;
};

int Main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::vector<std::string> kinds;
  if (argc >= 4 && std::string_view(argv[1]).starts_with("--images=")) {
    if (!ParseImageKinds(std::string_view(argv[1]).substr(9), kinds)) {
      std::fputs(
          "mkdiskset: --images takes hdm, fdi, d88, imd, d88multi, nfd0, nfd1, fdd and dim, separated by commas\n",
          stderr);
      return 1;
    }
    ++argv;
    --argc;
  }
  std::vector<std::string> bad;
  while (!kinds.empty() && argc >= 4 && std::string_view(argv[1]).starts_with("--bad-sector=")) {
    std::string name(std::string_view(argv[1]).substr(13));
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    bad.push_back(name);
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "mkdiskset: %s\n", message.c_str());
    return 1;
  };

  const fs::path description = fs::absolute(argv[2]);
  std::vector<Command> commands;
  std::string error;
  if (!ParseDescription(description, commands, error)) return fail(error);

  const fs::path out = fs::absolute(argv[1]);
  std::error_code made;
  const bool out_is_new = !fs::exists(out);
  fs::create_directories(out, made);
  if (made || !fs::is_directory(out)) return fail(out.string() + ": cannot make the folder");
  bool written = false;
  {
    const Staging staging(out);
    if (staging.path().empty()) {
      error = out.string() + ": cannot write in the folder";
    } else {
      DiskSetWriter writer(staging.path(), description, kinds, bad);
      written =
          std::all_of(commands.begin(), commands.end(), [&](const Command& command) { return writer.Run(command); }) &&
          writer.Finish(out);
      if (!written) error = writer.error();
    }
  }
  if (written) return 0;
  if (out_is_new) fs::remove(out, made);  // only while it is still empty
  return fail(error);
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
