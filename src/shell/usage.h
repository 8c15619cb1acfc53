// The arguments a user tries first on any program: --help and --version, answered
// before anything is set up (no folder made, no terminal needed); and the long options
// of a run, which ProgramMain takes out first.
#pragma once

// A batch restore without a terminal.
constexpr const char kUnattendedArgument[] = "--unattended";
// The archivers replace files of other contents in the restore folder.
constexpr const char kOverwriteArgument[] = "--overwrite";
// The inspections, writing nothing: the listing of a disk set, the test of its
// archives, what a restore would do; and what goes with them.
constexpr const char kListArgument[] = "--list";
constexpr const char kTestArgument[] = "--test";
constexpr const char kDryRunArgument[] = "--dry-run";
constexpr const char kJsonArgument[] = "--json";
constexpr const char kMembersArgument[] = "--members";

// Looks at the arguments for --help (also -? and /?), --version and any other argument
// beginning with "--", which has no meaning to the program. Returns -1
// when the program should go on; otherwise the exit status, after writing the usage or the version on
// standard output (0), or a message on standard error (1).
int AnswerInfoArguments(int argc, char** argv);

// Takes every argument that is the long option option ("--overwrite") out of argv (argc
// made smaller, argv[argc] kept null), so that neither AnswerInfoArguments nor the DOS
// command line sees it. Whether there was one.
bool TakeLongOption(int& argc, char** argv, const char* option);
