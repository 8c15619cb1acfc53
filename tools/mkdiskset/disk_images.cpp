#include "mkdiskset/disk_images.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/disk_image_writer.h"
#include "common/fat12_writer.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "text/sjis.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImageKinds[] = {"hdm", "fdi", "d88", "imd", "d88multi", "nfd0", "nfd1", "fdd", "dim"};

}  // namespace

bool ParseImageKinds(std::string_view text, std::vector<std::string>& kinds) {
  kinds.clear();
  while (true) {
    const size_t comma = text.find(',');
    std::string kind(text.substr(0, comma));
    for (char& c : kind) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (std::ranges::find(kImageKinds, kind) == std::end(kImageKinds)) return false;
    kinds.push_back(kind);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

std::string ImageExtension(const std::string& kind) {
  return kind == "d88multi" ? "d88" : kind.starts_with("nfd") ? "nfd" : kind;
}

bool MarksBadSectors(const std::string& kind) { return kind != "hdm" && kind != "fdi" && kind != "dim"; }

bool WriteDiskImage(const fs::path& folder, const std::string& kind, const fs::path& image, bool append,
                    const std::vector<std::string>& bad, std::vector<std::string>& marked, std::string& error) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::vector<tools::FatFile> files;
  for (const fs::path& p : names) {
    std::string name;
    if (!fs::is_regular_file(p) || !sjis::FromUtf8(p.filename().string(), name) ||
        !dos::IsValidName(sjis::UpperAscii(name))) {
      error = p.string() + ": no DOS file name";
      return false;
    }
    std::ifstream in(p, std::ios::binary);
    files.push_back({sjis::UpperAscii(name), std::string(std::istreambuf_iterator<char>(in), {})});
    if (!in.good() && !in.eof()) {
      error = p.string() + ": cannot be read";
      return false;
    }
  }
  std::vector<uint8_t> sectors;
  std::vector<size_t> first_sectors;
  if (!tools::WriteFat12(tools::kPc98TwoHd, files, sectors, error, &first_sectors)) {
    error = folder.filename().string() + ": " + error;
    return false;
  }
  std::vector<size_t> bad_sectors;
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::ranges::find(bad, files[i].name) == bad.end()) continue;
    if (!MarksBadSectors(kind) || files[i].contents.empty()) {
      error = files[i].name + ": " +
              (files[i].contents.empty() ? "an empty file has no sector to mark bad"
                                         : "an image of kind " + kind + " marks no sector bad");
      return false;
    }
    bad_sectors.push_back(first_sectors[i]);
    marked.push_back(files[i].name);
  }
  const tools::DiskGeometry& g = tools::kPc98TwoHd;
  const std::vector<uint8_t> bytes = kind == "fdi"             ? tools::FdiImage(sectors, g)
                                     : kind.starts_with("d88") ? tools::D88Image(sectors, g, bad_sectors)
                                     : kind == "imd"           ? tools::ImdImage(sectors, g, bad_sectors)
                                     : kind == "nfd0"          ? tools::NfdR0Image(sectors, g, bad_sectors)
                                     : kind == "nfd1"          ? tools::NfdR1Image(sectors, g, bad_sectors)
                                     : kind == "fdd"           ? tools::FddImage(sectors, g, bad_sectors)
                                     : kind == "dim"           ? tools::DimImage(sectors, g)
                                                               : sectors;
  std::ofstream out(image, append ? std::ios::binary | std::ios::app : std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = image.string() + " cannot be written";
    return false;
  }
  return true;
}
