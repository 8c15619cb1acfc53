// The registry: the archive formats the extractor reads, one row each, and the
// archivers it stands for, each reading one format. A new format is a reader file of
// its own, defining its ArchiveReader, and its row here.
#include <iterator>

#include "archive_reader.h"

namespace extractor {

extern const ArchiveReader kLzhReader;  // lzh_reader.cpp
extern const ArchiveReader kZipReader;  // zip_reader.cpp
extern const ArchiveReader kArcReader;  // arc_reader.cpp

namespace {

const ArchiveReader* const kReaders[] = {
    &kLzhReader,
    &kZipReader,
    &kArcReader,
};

// The archivers, by the name the extractor runs under (the build links each of them
// to the binary: MIRALOFT_ARCHIVER_NAMES in CMakeLists.txt), and the format each reads.
struct Archiver {
  const char* name;
  const char* format;
};
constexpr Archiver kArchivers[] = {
    {"LHARC", "LZH"}, {"LARC", "LZH"}, {"LHA", "LZH"}, {"PKUNPAK", "ARC"}, {"PKUNZIP", "ZIP"},
};

}  // namespace

std::span<const ArchiveReader* const> Readers() { return kReaders; }

const ArchiveReader* ReaderNamed(std::string_view name) {
  for (const ArchiveReader* reader : kReaders) {
    if (name == reader->name) return reader;
  }
  return nullptr;
}

const ArchiveReader* ReaderForArchiver(std::string_view name) {
  for (const Archiver& archiver : kArchivers) {
    if (name == archiver.name) return ReaderNamed(archiver.format);
  }
  return nullptr;
}

std::string ArchiverNames() {
  std::string names;
  for (size_t i = 0; i < std::size(kArchivers); ++i) {
    if (i > 0) names += i + 1 == std::size(kArchivers) ? " or " : ", ";
    names += kArchivers[i].name;
  }
  return names;
}

}  // namespace extractor
