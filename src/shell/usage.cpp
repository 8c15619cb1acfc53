/*
 * Answers the arguments that ask for information, refuses unknown long options, and takes known
 * long options out of an argument vector. The usage is stored as fixed texts, split where the line
 * of the named archivers belongs; ArchiverLine builds that line from NamedArchivers and
 * ArchiverTable, so its switches, names and default follow the tables. Order matters between the
 * two functions that work on argv: AnswerInfoArguments refuses an argument beginning with "--"
 * that it does not know, so an option the program accepts has to be removed with TakeLongOption
 * before that.
 */
#include "shell/usage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_language.h"
#include "console/stdout.h"
#include "options/archivers.h"

namespace {

// The version of the title line.
constexpr const char kVersion[] = "2.02";

// Code page 932 text, like every text of the program; WriteStdout shows it in the
// user's locale. Between its three parts stand the archiver lines (ArchiverLine), in
// Japanese and then in English. In English the usage is its English half alone.
constexpr const char kUsageHead[] =
    "使い方: miraloft [スイッチ...] [ソースドライブ... リストアドライブ]\n"
    "        miraloft --unattended [スイッチ...] ソースドライブ... リストアドライブ\n"
    "        miraloft --list [--members] [--json]\n"
    "                 ソースドライブ... [リストアドライブ]\n"
    "        miraloft --test [--json] ソースドライブ...\n"
    "        miraloft --dry-run [--json] ソースドライブ... リストアドライブ\n"
    "        miraloft --help | --version\n"
    "\n"
    "KESTOVAN で作った PC-9801 のバックアップディスクからディレクトリをリストア\n"
    "します。ドライブの指定がなければメニューを表示し、あれば (5 個まで、最後が\n"
    "リストアドライブ、その前がソースドライブ) すぐに全リストアを行います。\n"
    "  例: miraloft B: C: A:    C: と B: のディスクから A: へリストア\n"
    "\n"
    "スイッチ (- か / で始まり、英字は大文字でも小文字でも可):\n"
    "  -Aコマンド      任意のアーカイバとオプション (例 -ALHA e、20 バイトまで)\n"
    "  -Bコマンド      バックアッププログラムのコマンド (既定 KESTOVAN、-B で空)\n";
// Follows the Japanese archiver line, which brings its own newline, so this part starts directly
// with the next switch. Its last line is blank and separates the Japanese usage from the English
// one that AnswerInfoArguments appends.
constexpr const char kUsageMiddle[] =
    "  -M              メニューモード (ドライブの指定がなければ常にメニュー)\n"
    "  -Oファイル      オプションファイル (\\ で終われば その中の MIRALOFT.OPT)\n"
    "  -Rディレクトリ  リストアインデックスファイルのディレクトリ\n"
    "                  (既定 開始ディレクトリ)\n"
    "  -Wディレクトリ  ワークディレクトリ、分割アーカイブを結合する所\n"
    "                  (既定 ドライブの \\)\n"
    "  --unattended    端末なしの全リストア (スクリプト、cron 用): 質問にはすべて\n"
    "                  N と答え、標準出力には要約だけ、経過、アーカイバの出力と\n"
    "                  エラーは標準エラー出力へ書く (エスケープシーケンスなし)。\n"
    "                  ドライブの指定が必要\n"
    "  --help, -?      この説明     --version  バージョン\n"
    "  --overwrite     リストア先の内容の違うファイルを置き換える (モードは元のまま)\n"
    "                  指定しなければ置き換えずに残し、要約とログに名前を出す\n"
    "  --list          ディスクセットの一覧: ディスク、ディレクトリ (記録した\n"
    "                  パス、リストア先、アーカイブ、分割部分とそのディスク)、\n"
    "                  足りないもの\n"
    "  --members       --list で各アーカイブのファイル (名前、サイズ、日付) も出す\n"
    "  --test          すべてのアーカイブのファイルを CRC まで検査する\n"
    "  --dry-run       リストアで何をするか: 作るフォルダ、各ファイルのパス、残すか\n"
    "                  置き換えるか\n"
    "  --json          この 3 つの結果を 1 つの JSON 文書で出す\n"
    "                  この 3 つは端末なしで動き、どこにも何も書かない (終了コード\n"
    "                  0 正常、2 足りないか壊れたものがある、1 使い方の誤り)\n"
    "オプションファイル (既定 Z:\\MIRALOFT.OPT) があれば、その値がコマンドライン\n"
    "より優先します。\n"
    "\n"
    "環境変数:\n"
    "  MIRALOFT_DRIVES  ドライブマップ。既定は\n"
    "                   A=fixed:~/pc98/hd;B=floppy:~/pc98/fd1;C=floppy:~/pc98/fd2\n"
    "                   ; で区切った ドライブ名=種類:フォルダ。種類は fixed (ハード\n"
    "                   ディスク、最初のものが既定のリストアドライブ) か floppy\n"
    "                   (バックアップディスクのドライブ、フォルダがあればディスクが\n"
    "                   入っている)。フォルダは絶対パスか ~/ (HOME) で始まるパス。\n"
    "                   floppy のフォルダはディスクイメージのファイルでもよい: 2HD の\n"
    "                   ベタイメージ (.hdm .img .xdf .dup)、.fdi、.d88 (.d98 .88d)、\n"
    "                   .imd、.nfd (r0 と r1)、.fdd、.dim、1.44 MB 1.2 MB 720 KB\n"
    "                   640 KB 320 KB のベタイメージ。種類は名前でなく中身で見る。\n"
    "                   ブロックデバイス (実際のフロッピードライブ、例\n"
    "                   B=floppy:/dev/sdb) でもよい: 読み出し専用で開き、ドライブ\n"
    "                   を調べるたびにディスクの交換を見る。\n"
    "                   最後の要素をグロブ (* ? [...]) にすると、ディスクセット全体\n"
    "                   (フォルダでもイメージでも) を自然順 (DISK2 が DISK10 の前) で\n"
    "                   1 台のドライブに入れる (例 B=floppy:~/backup/DISK*)。探す\n"
    "                   ファイルが入っているディスクになければ、それを含むディスク\n"
    "                   を入れる。\n"
    "  MIRALOFT_PATH    外部プログラム (アーカイバ、KESTOVAN) を先に探すフォルダ\n"
    "                   (: 区切り)\n"
    "  MIRALOFT         オプションファイル、またはそれを含むディレクトリ (\\ で終わる)\n"
    "  XDG_CONFIG_HOME  Z: (プログラム自身のフォルダ) は $XDG_CONFIG_HOME/miraloft、\n"
    "                   なければ ~/.config/miraloft\n"
    "  XDG_STATE_HOME   リストアログ (ディレクトリごとに 1 行) は\n"
    "                   $XDG_STATE_HOME/miraloft/restore.log、\n"
    "                   なければ ~/.local/state/miraloft/restore.log\n"
    "  HOME             ~ の意味。MIRALOFT_DRIVES と XDG_CONFIG_HOME の両方を設定\n"
    "                   しない限り必要\n"
    "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG\n"
    "                   表示の言語: en (en_US.UTF-8 など) なら英語、ほかは日本語。\n"
    "                   日本語を表示できないロケール (LANG=C など) では英語を\n"
    "                   ASCII で表示\n"
    "  LANG, LC_ALL     UTF-8 のロケールなら日本語を UTF-8 で表示\n"
    "\n"
    "キー:\n"
    "  F1, F2, ...     ドライブマップの 1 番目、2 番目、... のフロッピードライブに\n"
    "                  そのセットの次のディスクを入れる (最後の次は最初のディスク)\n"
    "\n"
    "端末を戻した後、実行の要約 (件数、失敗したか飛ばしたか一部だけリストアした\n"
    "ディレクトリとその理由と残したファイル、ログのパス) を標準出力に表示します。\n"
    "\n"
    "終了コード:\n"
    "  0  すべてのディレクトリをリストアした (またはリストアしなかった)\n"
    "  1  エラーで終了した (コマンドライン、オプションファイル、ドライブマップ、\n"
    "     端末など)\n"
    "  2  リストアできなかったか飛ばしたディレクトリがある、内容の違うファイルを\n"
    "     残した、またはリストアを中止した\n"
    "  シグナルで終わったときは、そのシグナルで終了する (シェルでは 128 + N)\n"
    "\n";
// Ends in a newline just before the place of the archiver line, as kUsageHead does, so the
// generated line can follow without a separator. A reader of the Japanese usage gets this text as
// well, so a change to a switch has to be made in both languages or the two halves will contradict
// each other on one screen.
constexpr const char kUsageEnglish[] =
    "Usage: miraloft [switches...] [source drives... restore drive]\n"
    "       miraloft --unattended [switches...] source drives... restore drive\n"
    "       miraloft --list [--members] [--json] source drives... [restore drive]\n"
    "       miraloft --test [--json] source drives...\n"
    "       miraloft --dry-run [--json] source drives... restore drive\n"
    "       miraloft --help | --version\n"
    "\n"
    "Restores directories from PC-9801 backup floppies written by KESTOVAN. Without\n"
    "drive arguments the main menu is shown; with them (at most five: the last is the\n"
    "restore drive, the ones before it the source drives) a full restore starts at\n"
    "once.\n"
    "  example: miraloft B: C: A:    restores the disks in C: and B: into A:\n"
    "\n"
    "Switches (starting with - or /, the letter in either case):\n"
    "  -Acommand       a custom archiver and its options (-ALHA e; at most 20 bytes)\n"
    "  -Bcommand       the backup program's command (default KESTOVAN; -B: none)\n";
// Closes the usage in both languages. The descriptions of the switches start after 18 characters,
// the indent of two blanks plus kSwitchColumnWidth, which lines them up with the generated
// archiver line; changing that width means moving the columns in these texts too.
constexpr const char kUsageTail[] =
    "  -M              menu mode (without drive arguments the menu is always shown)\n"
    "  -Ofile          the option file (ending in \\: MIRALOFT.OPT in that directory)\n"
    "  -Rdir           the directory of restore index files (default: the directory\n"
    "                  the program starts in)\n"
    "  -Wdir           the work directory, where split archives are joined\n"
    "                  (default: \\)\n"
    "  --unattended    a full restore without a terminal (scripts, cron): every\n"
    "                  question answered as N answers it; the summary alone on\n"
    "                  standard output, the progress, the archivers' output and\n"
    "                  errors on standard error (no escape sequences); drive\n"
    "                  arguments are needed\n"
    "  --help, -?      this text     --version  the version\n"
    "  --overwrite     replace files of other contents in the restore folder, each\n"
    "                  keeping its mode; without it they are kept and named in the\n"
    "                  summary and the log\n"
    "  --list          list the disk set: each disk, each directory (its recorded\n"
    "                  path, target, archive, the parts and their disks), what is\n"
    "                  missing\n"
    "  --members       with --list: each archive's files (name, size, date) too\n"
    "  --test          check every file of every archive, down to its CRC\n"
    "  --dry-run       what a restore would do: the folders it would make, each\n"
    "                  file's path, and which files there it would keep or replace\n"
    "  --json          the result of these three as one JSON document\n"
    "                  These three need no terminal and write nothing anywhere\n"
    "                  (status 0 all well, 2 something missing or damaged, 1 a\n"
    "                  mistake of use)\n"
    "An option file (by default Z:\\MIRALOFT.OPT), when found, wins over the command\n"
    "line.\n"
    "\n"
    "Environment:\n"
    "  MIRALOFT_DRIVES  the drive map, by default\n"
    "                   A=fixed:~/pc98/hd;B=floppy:~/pc98/fd1;C=floppy:~/pc98/fd2\n"
    "                   entries LETTER=KIND:FOLDER separated by ;. KIND is fixed (a\n"
    "                   hard disk; the first is the default restore drive) or floppy\n"
    "                   (a drive for backup disks, holding a disk while its folder\n"
    "                   exists). FOLDER is absolute or begins with ~/ (HOME).\n"
    "                   A floppy drive's FOLDER may be a disk image file instead: a\n"
    "                   raw 2HD image (.hdm .img .xdf .dup), an .fdi, a .d88 (.d98\n"
    "                   .88d), an .imd, an .nfd (revision 0 or 1), an .fdd, a .dim or\n"
    "                   a raw image of another size (1.44 MB, 1.2 MB, 720, 640, 320\n"
    "                   KB), told by its content, not its name; or a block device, a\n"
    "                   real floppy drive (B=floppy:/dev/sdb), opened for reading\n"
    "                   only, its disk read again whenever the drive is checked.\n"
    "                   Its last component may be a glob (* ? [...]) naming a whole\n"
    "                   disk set, folders or images alike, in natural order (DISK2\n"
    "                   before DISK10): B=floppy:~/backup/DISK*. When a file looked\n"
    "                   for is not on the disk in it, the drive puts in the disk\n"
    "                   holding it.\n"
    "  MIRALOFT_PATH    folders searched first for outside programs (archivers,\n"
    "                   KESTOVAN), separated by :\n"
    "  MIRALOFT         an option file, or a directory holding one (ending in \\)\n"
    "  XDG_CONFIG_HOME  Z:, the program's own folder, is $XDG_CONFIG_HOME/miraloft,\n"
    "                   otherwise ~/.config/miraloft\n"
    "  XDG_STATE_HOME   the restore log (one line per directory) is\n"
    "                   $XDG_STATE_HOME/miraloft/restore.log,\n"
    "                   otherwise ~/.local/state/miraloft/restore.log\n"
    "  HOME             what ~ means; needed unless MIRALOFT_DRIVES and\n"
    "                   XDG_CONFIG_HOME are both set\n"
    "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG\n"
    "                   the language, as for GNU programs: English for en\n"
    "                   (LANGUAGE=en, LANG=en_US.UTF-8, ...), otherwise Japanese; a\n"
    "                   locale that cannot show Japanese (LANG=C, ...) gets English,\n"
    "                   in ASCII\n"
    "  LANG, LC_ALL     a UTF-8 locale shows the Japanese texts in UTF-8\n"
    "\n"
    "Keys:\n"
    "  F1, F2, ...     put the next disk of its set into the first, second, ...\n"
    "                  floppy drive of the drive map (after the last disk comes the\n"
    "                  first)\n"
    "\n"
    "After the terminal is given back, a summary of the run (the counts, each failed,\n"
    "skipped or partly restored directory with its reason and the files kept, the\n"
    "log's path) is written on standard output.\n"
    "\n"
    "Exit status:\n"
    "  0  every directory was restored (or none was tried)\n"
    "  1  ended on an error (command line, option file, drive map, terminal, ...)\n"
    "  2  a directory failed or was skipped, a different file was kept, or the\n"
    "     restore was stopped\n"
    "  ended by a signal, it ends by that signal (the shell shows 128 + N)\n"
    "\n"
    "See miraloft(1).\n";

// The words a language puts around the named archivers' names.
struct ArchiverWords {
  // These strings carry their own blanks, because ArchiverLine joins them to the names without
  // adding any.
  const char* before;        // before the first name
  const char* between;       // between two names
  // Stands in place of the ordinary separator, not after it; with just two archivers it is the
  // only one used.
  const char* before_last;   // before the last name
  const char* default_open;  // before the default's name, closed by ")"
};
// The two separators are equal here, as Japanese uses the same mark before the last name. Keeping
// both fields spares ArchiverLine a branch on the language.
constexpr ArchiverWords kJapaneseArchiverWords = {"アーカイバ ", "、", "、", " (既定 "};
// For three archivers A, B and C with A as the default, these words would give "archiver A, B or C
// (default A)".
constexpr ArchiverWords kEnglishArchiverWords = {"archiver ", ", ", " or ", " (default "};

// The width of the switch column, after its indent of two blanks.
constexpr size_t kSwitchColumnWidth = 16;

// The line of the named archivers' switches: "  -H -L -K -Z     archiver LHARC, ...".
std::string ArchiverLine(const ArchiverWords& words) {
  // The switches and the names grow in the same pass over NamedArchivers, so the switches stand in
  // the same order as the names they select.
  std::string switches;
  std::string names = words.before;
  for (const ArchiverRow& row : NamedArchivers) {
    // The first row takes no separator and is recognised by its address. The loop variable has to
    // stay a reference: the address of a copy would match neither front() nor back(). With a
    // single row this branch is not entered at all.
    if (&row != &NamedArchivers.front()) {
      switches += ' ';
      names += &row == &NamedArchivers.back() ? words.before_last : words.between;
    }
    switches += '-';
    switches += row.SwitchLetter;
    names += row.Name;
  }
  // Pads to the column, but keeps at least one blank when the switches fill it. Four switches such
  // as "-H -L -K -Z" take 11 characters, so max(12, 16) gives 16 and five blanks follow; six
  // switches take 17, so the size becomes 18 and the names start two characters further right
  // instead of being cut into.
  switches.resize(std::max(switches.size() + 1, kSwitchColumnWidth), ' ');
  // The indent is added after the padding and so does not count towards the column width.
  return "  " + switches + names + words.default_open + ArchiverTable[kDefaultArchiver].Name + ")\n";
}

// An exact comparison that respects case: "--HELP" is not "--help" and ends up as an unknown
// option, although the single-letter switches are described as taking either case.
bool Is(const char* arg, const char* word) { return std::strcmp(arg, word) == 0; }

}  // namespace

// Removes every occurrence of option from argv in place and lowers argc to match, keeping the
// other arguments in their order. For {"miraloft", "--json", "B:", "--json"} the result is
// {"miraloft", "B:"}, argc 2 and true. A repeated option therefore counts as given once and leaves
// no second copy for AnswerInfoArguments to refuse. Only whole arguments match, so a value joined
// to the option, as in "--json=x", is left where it is.
bool TakeLongOption(int& argc, char** argv, const char* option) {
  // Needed for an argc of 0: kept starts at 1, so the comparison below would report an option as
  // taken and raise argc to 1.
  if (argc < 2) return false;
  // The next slot to fill, starting behind the program's name. It never gets ahead of i, so an
  // entry is overwritten only after it has been looked at.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (!Is(argv[i], option)) argv[kept++] = argv[i];
  }
  // Has to be worked out before argc is overwritten, as the difference between the old and the new
  // count is the only trace of a removal.
  const bool taken = kept != argc;
  argc = kept;
  // Keeps the vector null-terminated, as the argv of main is. The slot exists even when nothing
  // was removed, provided argv came with its terminator: kept is at most the old argc.
  argv[argc] = nullptr;
  return taken;
}

// Returns the exit status when an argument settles the run here, 0 for an answer given and 1 for
// an unknown option, or -1 when the program should go on. The first argument that decides wins:
// "--help --bogus" prints the usage and gives 0, while "--bogus --help" gives 1 without it. Drives
// and switches with a single dash pass through unexamined, so a mistake in those is not found
// here.
int AnswerInfoArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (Is(arg, "--help") || Is(arg, "-?") || Is(arg, "/?")) {
      // Built before the language is looked at, because both branches print it: alone for English,
      // and after the Japanese parts otherwise.
      const std::string english = kUsageEnglish + ArchiverLine(kEnglishArchiverWords) + kUsageTail;
      if (host::TextLanguage() == host::Language::kEnglish) {
        host::WriteStdout(english);
      } else {
        // Adding the std::string from ArchiverLine second makes the whole chain string
        // concatenation; two of the character arrays next to each other could not be added.
        host::WriteStdout(kUsageHead + ArchiverLine(kJapaneseArchiverWords) + kUsageMiddle + english);
      }
      return 0;
    }
    if (Is(arg, "--version")) {
      host::PrintStdout("MIRALOFT %s\n", kVersion);
      return 0;
    }
    // Comes after the known words, so whatever still begins with "--" is unknown, a lone "--"
    // included. Reading arg[1] is fine for an empty argument too, since the test of arg[0] fails
    // first and stops there.
    if (arg[0] == '-' && arg[1] == '-') {
      // Goes to standard error, so a script reading standard output does not take the message for
      // a result.
      std::fprintf(stderr, "miraloft: unknown option '%s' (try miraloft --help)\n", arg);
      return 1;
    }
  }
  // Distinct from both statuses above, so a caller can tell "nothing to answer" from a successful
  // answer, which is 0.
  return -1;
}
