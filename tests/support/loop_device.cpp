/*
 * Attaches an image to a loop device by running losetup. path_ is filled only on success, so it
 * also serves as the attached flag that the destructor goes by.
 */
#include "support/loop_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/run_program.h"

namespace testsupport {

LoopDevice::LoopDevice(const std::string& image) {
  if (::geteuid() != 0) {
    why_not_ = "loop devices need root";
    return;
  }
  const ProgramResult r = RunProgram({"losetup", "--find", "--show", "--read-only", image}, "/");
  if (r.status != 0 || !r.output.starts_with("/dev/")) {
    why_not_ = "no loop device could be made: " + r.output;
    return;
  }
  // Only the first line is the device: "/dev/loop0\n" gives "/dev/loop0".
  path_ = r.output.substr(0, r.output.find('\n'));
}

LoopDevice::~LoopDevice() {
  if (attached()) RunProgram({"losetup", "--detach", path_}, "/");
}

bool LoopDevice::Refresh() const {
  const ProgramResult r = RunProgram({"losetup", "--set-capacity", path_}, "/");
  EXPECT_EQ(r.status, 0) << r.output;
  return r.status == 0;
}

}  // namespace testsupport
