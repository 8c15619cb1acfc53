#include "support/drive_sandbox.h"


#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/pc98.h"
#include "options/options.h"

namespace fs = std::filesystem;

namespace testsupport {

DriveSandbox::DriveSandbox(const std::string& spec) {
  host::DriveEntry map[host::kDriveLetters];
  std::istringstream in(spec);
  std::string item;
  while (in >> item) {
    const char letter = item[0];
    const bool fixed = item.substr(2) == "fixed";
    map[letter - 'A'] = {fixed ? host::DriveKind::kFixed : host::DriveKind::kFloppy, Folder(letter)};
    fs::create_directories(Folder(letter));
  }
  fs::create_directories(root() + "/Z");
  host::InstallDriveMap(map, root() + "/Z");
  DriveTypeList = pc98::DriveTypeList();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HostExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void DriveSandbox::WriteFile(char letter, const std::string& relative, const std::string& bytes) const {
  WriteHostFile(Folder(letter) + "/" + relative, bytes);
}

std::string DriveSandbox::ReadFile(char letter, const std::string& relative) const {
  return ReadHostFile(Folder(letter) + "/" + relative);
}

bool DriveSandbox::Exists(char letter, const std::string& relative) const {
  return HostExists(Folder(letter) + "/" + relative);
}

void DriveSandbox::RemoveDisk(char letter) const { fs::rename(Folder(letter), Folder(letter) + ".out"); }

void DriveSandbox::InsertDisk(char letter) const { fs::rename(Folder(letter) + ".out", Folder(letter)); }

}  // namespace testsupport
