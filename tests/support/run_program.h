// Outside programs run from the tests: the developer tools' runner.
#pragma once

#include "common/run_program.h"

namespace testsupport {

using tools::ProgramResult;
using tools::RunProgram;

}  // namespace testsupport
