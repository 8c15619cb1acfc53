// Loop devices for the tests of floppy drives on block devices: an image file attached
// read-only (losetup -r), so that any open of the device for writing fails, and
// detached when the test ends. Making one needs root, as CI runs the tests.
#pragma once

#include <string>

namespace testsupport {

class LoopDevice {
 public:
  // Attaches image read-only to a free loop device; not attached, with the reason in
  // why_not(), when that cannot be done (not root, no loop device to be had).
  explicit LoopDevice(const std::string& image);
  ~LoopDevice();  // detached (once nothing holds it open)
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return !path_.empty(); }
  const std::string& path() const { return path_; }  // /dev/loopN
  const std::string& why_not() const { return why_not_; }

  // Has the device take its backing file's size again (losetup -c), after the file was
  // rewritten in place with another disk.
  bool Refresh() const;

 private:
  std::string path_;
  std::string why_not_;
};

}  // namespace testsupport
