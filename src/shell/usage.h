// The arguments a user tries first on any program: --help and --version, answered
// before anything is set up (no folder made, no terminal needed); and the long option
// of a run without a terminal.
#pragma once

// The long option of a batch restore without a terminal; ProgramMain takes it out.
constexpr const char kUnattendedArgument[] = "--unattended";

// Looks at the arguments for --help (also -? and /?), --version and any other argument
// beginning with "--" but --unattended, which has no meaning to the program. Returns -1
// when the program should go on; otherwise the exit status, after writing the usage or the version on
// standard output (0), or a message on standard error (1).
int AnswerInfoArguments(int argc, char** argv);
