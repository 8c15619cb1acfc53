// The disk set maker writing its disks as floppy images.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "floppy/fat_volume.h"
#include "floppy/floppy_image.h"
#include "support/file_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::RunProgram;
using testsupport::WriteHostFile;

// Runs mkdiskset as a child process and reads the floppy images it writes back through the host::
// decoder and FAT reader. The first test makes the same set once as plain folders and then in
// several image kinds, and takes the folders as the reference for what each image must hold.
// ImageFiles and FolderFiles reduce both forms to a map from name to contents, so that they
// compare with one equality. The other tests cover a file too big for its image, an unknown kind,
// and sectors marked bad, where a failed run must leave no output folder.
const fs::path kTool = fs::path(MIRALOFT_BUILD_DIR) / "mkdiskset";

// name -> contents of the files of a disk image, read through the project's reader.
std::map<std::string, std::string> ImageFiles(const fs::path& image, host::ImageKind kind) {
  const std::string bytes = ReadHostFile(image);
  const host::FloppyImage disk = host::DecodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The container kind is checked apart from the contents, since an image of the wrong kind could
  // still hold the right files.
  EXPECT_EQ(disk.kind, kind) << image;
  host::FatVolume v;
  std::map<std::string, std::string> files;
  // A volume that does not open gives a recorded failure and an empty map, so the caller goes on
  // to its next disk.
  if (!v.Open(disk.sectors)) {
    ADD_FAILURE() << image << " is no FAT disk";
    return files;
  }
  std::vector<host::FatEntry> root;
  // The null entry asks for the root directory. Its entries are read as files, with no descent
  // into folders, which suits disks that are flat.
  EXPECT_TRUE(v.List(nullptr, root));
  for (const host::FatEntry& e : root) {
    std::vector<uint8_t> data;
    EXPECT_FALSE(v.Read(e, data).failed()) << e.name;
    files[e.name] = std::string(data.begin(), data.end());
  }
  return files;
}

// The counterpart of ImageFiles for a disk written as a folder. The map sorts by name, so neither
// the order of the directory iterator nor that of the FAT root matters. Each entry is read as a
// file, so the folder must hold no subfolders.
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadHostFile(e.path());
  return files;
}

TEST(MkdisksetImages, EachDiskBecomesAnImageOfItsKindHoldingWhatItsFolderWouldHold) {
  testsupport::TempDir dir;
  // With split=60000 these 150000 bytes make parts of 60000, 60000 and 30000 on disks 1 to 3. The
  // two disk lines then add disks 4 and 5 without archives, five disks in all.
  std::string big(150000, '\0');
  // The bytes vary with the position, so that sectors swapped or lost inside an image change the
  // contents. Byte 1, for example, is the low byte of 2654435761 >> 13 = 324027, which is 0xBB.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Archives copied as they are: a ZIP made twice could differ in its stored times.
  ASSERT_TRUE(WriteHostFile(dir.path() / "memo.zip", "a small archive"));
  ASSERT_TRUE(WriteHostFile(dir.path() / "data.lzh", big));
  ASSERT_TRUE(WriteHostFile(dir.path() / "set.txt",
                            "dir C:\\MEMO copy memo.zip\n"
                            "dir C:\\DATA copy data.lzh split=60000\n"
                            "disk 4\n"
                            "disk 5\n"));
  // Each run reads the same set.txt and differs just in options and output folder, which is what
  // makes FOLDERS a fair reference for the others.
  const auto run = [&](const std::vector<std::string>& options, const std::string& out) {
    std::vector<std::string> argv = {kTool.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((dir.path() / out).string());
    argv.push_back((dir.path() / "set.txt").string());
    return RunProgram(argv, dir.path());
  };
  const auto folders = run({}, "FOLDERS");
  ASSERT_EQ(folders.status, 0) << folders.output;
  // Kinds go to the disks in the order listed. The mixed capitals check that case does not matter,
  // while the file endings still come out in small letters.
  const auto images = run({"--images=hdm,FDI,d88,Imd"}, "IMAGES");
  ASSERT_EQ(images.status, 0) << images.output;

  const struct {
    const char* name;
    host::ImageKind kind;
  } disks[] = {{"DISK001", host::ImageKind::kRaw},
               {"DISK002", host::ImageKind::kFdi},
               {"DISK003", host::ImageKind::kD88},
               {"DISK004", host::ImageKind::kImd},
               {"DISK005", host::ImageKind::kImd}};  // the last kind goes on
  const char* const endings[] = {".hdm", ".fdi", ".d88", ".imd", ".imd"};
  size_t n = 0;
  for (const auto& d : disks) {
    // n moves through endings in step with disks, so the two arrays must keep the same order and
    // length.
    const fs::path image = dir.path() / "IMAGES" / (std::string(d.name) + endings[n++]);
    ASSERT_TRUE(fs::exists(image)) << image;
    EXPECT_EQ(ImageFiles(image, d.kind), FolderFiles(dir.path() / "FOLDERS" / d.name)) << d.name;
  }
  // 1261568 bytes are exactly 1232 sectors of 1024 bytes.
  EXPECT_EQ(fs::file_size(dir.path() / "IMAGES" / "DISK001.hdm"), 1261568u);
  // Five entries for five disks: no folder or working file is left beside the images.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "IMAGES"), fs::directory_iterator()), 5);

  // d88multi: the disks of that kind, one after another in the file of the first.
  const auto multi = run({"--images=hdm,d88multi"}, "MULTI");
  ASSERT_EQ(multi.status, 0) << multi.output;
  // DISK001.hdm and the shared DISK002.d88; disks 3 to 5 get no files of their own.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "MULTI"), fs::directory_iterator()), 2);
  const std::string bytes = ReadHostFile(dir.path() / "MULTI" / "DISK002.d88");
  const std::vector<uint8_t> file(bytes.begin(), bytes.end());
  const auto in_file = host::DisksOfImageFile(file);
  ASSERT_EQ(in_file.size(), 4u);
  for (size_t i = 0; i < in_file.size(); ++i) {
    // Each disk's bytes are written out as a file of their own, so that ImageFiles can decode them
    // like a single image.
    const fs::path one = dir.path() / ("one" + std::to_string(i) + ".d88");
    ASSERT_TRUE(WriteHostFile(one, std::string(in_file[i].begin(), in_file[i].end())));
    // The shared file starts with disk 2, since disk 1 went to hdm; hence i + 1, with i = 0
    // meaning DISK002.
    EXPECT_EQ(ImageFiles(one, host::ImageKind::kD88), FolderFiles(dir.path() / "FOLDERS" / disks[i + 1].name)) << i;
  }

  // The containers that list every sector, and .dim; both .nfd revisions end in .nfd.
  const auto listed = run({"--images=nfd0,NFD1,fdd,dim"}, "LISTED");
  ASSERT_EQ(listed.status, 0) << listed.output;
  const struct {
    const char* file;
    host::ImageKind kind;
  } listed_disks[] = {{"DISK001.nfd", host::ImageKind::kNfdR0},
                      {"DISK002.nfd", host::ImageKind::kNfdR1},
                      {"DISK003.fdd", host::ImageKind::kFdd},
                      {"DISK004.dim", host::ImageKind::kDim}};
  for (const auto& d : listed_disks) {
    const fs::path image = dir.path() / "LISTED" / d.file;
    ASSERT_TRUE(fs::exists(image)) << image;
    // stem() drops the ending, so DISK001.nfd is compared with FOLDERS/DISK001.
    EXPECT_EQ(ImageFiles(image, d.kind), FolderFiles(dir.path() / "FOLDERS" / fs::path(d.file).stem())) << d.file;
  }
  // A bare nfd does not say which revision is meant and must be refused; nfd0 and nfd1 are the
  // accepted names.
  EXPECT_NE(run({"--images=hdm,nfd"}, "BAD").status, 0);
}

TEST(MkdisksetImages, ADiskThatDoesNotFitAnImageLeavesNothing) {
  testsupport::TempDir dir;
  // 1300 * 1024 = 1331200 bytes, more than the 1261568 of a whole raw image, and with no split the
  // archive cannot go on to a further disk.
  ASSERT_TRUE(WriteHostFile(dir.path() / "big.lzh", std::string(1300 * 1024, 'x')));
  ASSERT_TRUE(WriteHostFile(dir.path() / "set.txt", "dir C:\\BIG copy big.lzh\n"));
  const auto r = RunProgram(
      {kTool.string(), "--images=hdm", (dir.path() / "OUT").string(), (dir.path() / "set.txt").string()}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("full"), std::string::npos) << r.output;
  // The next run uses the same OUT, so this also shows that it starts without one.
  EXPECT_FALSE(fs::exists(dir.path() / "OUT"));
  const auto bad = RunProgram(
      {kTool.string(), "--images=img", (dir.path() / "OUT").string(), (dir.path() / "set.txt").string()}, dir.path());
  EXPECT_EQ(bad.status, 1);
}

// --bad-sector marks the first data sector of the file named (of any case) on the image
// of its disk alone; a name no disk holds, or one on a kind without such a mark, is an
// error that leaves nothing.
TEST(MkdisksetImages, BadSectorMarksTheFirstSectorOfTheFileNamed) {
  testsupport::TempDir dir;
  ASSERT_TRUE(WriteHostFile(dir.path() / "data.lzh", std::string(5000, 'd')));
  // The 5000 bytes split into B0000001.001 with 3000 on disk 1 and B0000001.002 with 2000 on disk
  // 2.
  ASSERT_TRUE(WriteHostFile(dir.path() / "set.txt", "dir C:\\DATA copy data.lzh split=3000\n"));
  const auto run = [&](const std::vector<std::string>& options) {
    std::vector<std::string> argv = {kTool.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((dir.path() / "OUT").string());
    argv.push_back((dir.path() / "set.txt").string());
    return RunProgram(argv, dir.path());
  };
  // The first case names a third part, which two disks do not have. In the second the part exists,
  // but the list imd,hdm puts its disk 2 in the kind that cannot carry the mark.
  const struct {
    std::vector<std::string> options;
    const char* message;
  } kErrors[] = {
      {{"--images=imd", "--bad-sector=B0000001.003"}, "--bad-sector=B0000001.003: no disk holds it"},
      {{"--images=imd,hdm", "--bad-sector=B0000001.002"}, "B0000001.002: an image of kind hdm marks no sector bad"},
  };
  for (const auto& e : kErrors) {
    const auto r = run(e.options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(e.message), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir.path() / "OUT"));
  }
  // The small b checks that the name matches in either case. The same part is accepted here
  // because the single kind imd now covers disk 2 too.
  const auto r = run({"--images=imd", "--bad-sector=b0000001.002"});
  ASSERT_EQ(r.status, 0) << r.output;
  const auto unreadable = [&](const char* name) {
    const std::string bytes = ReadHostFile(dir.path() / "OUT" / name);
    return host::DecodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end())).unreadable;
  };
  // The part is the first file of disk 2: sector 11, after the boot sector, two FATs of
  // two sectors and the six of the root directory.
  EXPECT_TRUE(unreadable("DISK001.imd").empty());
  // Counted from 0, sector 11 starts at byte 11264. The part's 2000 bytes reach into a second
  // sector, but one range of 1024 is expected, so that second sector stays readable.
  EXPECT_EQ(unreadable("DISK002.imd"), (std::vector<host::UnreadableBytes>{{11 * 1024, 1024}}));
}

}  // namespace
