/*
 * Turns the name the program runs under and its arguments into a request, and decides which
 * members that request selects. Words are taken left to right: up to the archive they may be
 * commands or ignored switches, and after it they are patterns, again with switches skipped.
 * Patterns get '/' separators during parsing, and the later matching against member paths relies
 * on that.
 */
#include "command_line.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include "archive_reader.h"
#include "names.h"

namespace extractor {

namespace {

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The commands, by their letter.
struct CommandWord {
  char letter;
  Command command;
  bool keep_paths;
};
constexpr CommandWord kCommands[] = {
    {'x', Command::kExtract, true}, {'e', Command::kExtract, false}, {'l', Command::kList, true},
    {'t', Command::kTest, true},    {'d', Command::kDryRun, true},
};

// The command a word names (x, -x, /X, ...), or null.
const CommandWord* CommandNamed(std::string_view word) {
  // Only a two-character word loses its prefix, so -x and /X name commands, while -x1 names none
  // and is left to the switch test.
  if (word.size() == 2 && (word[0] == '-' || word[0] == '/')) word.remove_prefix(1);
  if (word.size() != 1) return nullptr;
  for (const CommandWord& c : kCommands) {
    if (word[0] == c.letter || word[0] == c.letter - 'a' + 'A') return &c;
  }
  return nullptr;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A DOS-style switch (/X, /m1): a slash and a word without a further slash that is not
// the host path of an existing file (/B0000012.LZH may be one).
bool IsDosSwitch(const std::string& word) {
  if (word.empty() || word[0] != '/' || word.find('/', 1) != std::string::npos) return false;
  struct stat sb;
  // lstat does not follow links, so even a dangling link at this path counts as existing and the
  // word is not dropped as a switch.
  return ::lstat(word.c_str(), &sb) != 0;
}

// A member name as given: UTF-8 (or code page 932) with '\' or '/' between components.
std::string Pattern(const std::string& word) {
  std::string text = HostText(word);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

}  // namespace

bool ProgramForName(std::string_view argv0, std::string& program, const ArchiveReader*& reader) {
  const size_t slash = argv0.rfind('/');
  if (slash != std::string_view::npos) argv0.remove_prefix(slash + 1);
  std::string name = UpperAscii(argv0);
  for (const char* ending : {".EXE", ".COM"}) {
    // The size test keeps a bare ".EXE" from becoming an empty name. The endings are tried in
    // order, so LHA.COM.EXE becomes LHA but LHA.EXE.COM becomes LHA.EXE.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ending) == 0) name.resize(name.size() - 4);
  }
  reader = ReaderForArchiver(name);
  if (reader == nullptr) return false;
  program = name;
  return true;
}

Result ParseCommandLine(std::span<const std::string> words, Request& request) {
  bool found = false;
  for (const std::string& word : words) {
    if (!found) {
      if (word.empty()) continue;
      // Commands are tried before switches because -x would pass for either. A later command word
      // replaces an earlier one; with none, the request keeps the values it came with.
      if (const CommandWord* command = CommandNamed(word)) {
        request.command = command->command;
        request.keep_paths = command->keep_paths;
      } else if (word.size() == 1 && IsLetter(word[0])) {
        return Fail(kUsage, "unsupported command: " + HostText(word) + " (x, e, l, t and d are)");
      } else if (word[0] == '-' || IsDosSwitch(word)) {
        // A switch: ignored.
      } else {
        request.archive = word;
        found = true;
      }
    } else if (!word.empty() && word[0] != '-' && !IsDosSwitch(word)) {
      request.patterns.push_back(Pattern(word));
    }
  }
  if (!found) return Fail(kUsage, "no archive given");
  struct stat sb;
  if (::stat(request.archive.c_str(), &sb) != 0) return Fail(kUsage, HostText(request.archive) + ": no such archive");
  if (!S_ISREG(sb.st_mode)) return Fail(kUsage, HostText(request.archive) + ": not a plain file");
  return {};
}

bool Selected(const Request& request, const std::string& path) {
  if (request.patterns.empty()) return true;
  for (const std::string& pattern : request.patterns) {
    // Without FNM_PATHNAME a '*' also crosses '/', so *.txt selects DOCS/A.TXT.
    if (::fnmatch(pattern.c_str(), path.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0) return true;
  }
  return false;
}

}  // namespace extractor
