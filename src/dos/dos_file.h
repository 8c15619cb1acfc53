// MS-DOS file services as the C run-time reaches them: streams opened in text mode
// (CR LF on disk, Ctrl-Z ends the file) or binary mode, over the drive map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/failure.h"
#include "dos/dos_path.h"
#include "floppy/fat_volume.h"

namespace dos {

struct File;  // an open stream; opaque

// Opens a DOS path with an fopen mode: "r", "w", "a", optionally "+", and "t" (text,
// the default) or "b" (binary); "w" with "x" makes a new file and fails when the name
// is taken. Writes never land outside the path's drive, and never on a floppy drive,
// which is read-only. A file opened for reading on a floppy drive holding a disk set
// puts in the disk that holds it. Returns nullptr on failure.
File* fopen(const char* path, const char* mode);
// The same, with why it failed in failure: for a file of a disk image that cannot be
// read, what reading it found (as OpenFileOnImage names it); otherwise the system's
// error. A file of a disk image is read from the image as the stream is read, never
// held whole; it is read through once when opened, so that one that cannot be read
// fails here.
File* fopen(const char* path, const char* mode, host::Failure& failure);
// Closes the stream. Returns 0, or EOF (-1) when buffered data could not be written.
int fclose(File* f);

// As the C functions of the same names, in the stream's mode.
char* fgets(char* buf, int size, File* f);  // at most size - 1 bytes, newline kept
int fgetc(File* f);                         // EOF (-1) at the end
int fputs(const char* s, File* f);          // EOF on error
int fputc(int c, File* f);
int fprintf(File* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
size_t fread(void* buf, size_t size, size_t count, File* f);
size_t fwrite(const void* buf, size_t size, size_t count, File* f);
int fseek(File* f, long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
long ftell(File* f);
int feof(File* f);
int fflush(File* f);

// Deletes a file (never on a floppy drive). Returns 0 or -1.
int remove(const char* path);
// Renames a file within its drive (never on a floppy drive); unlike DOS, an existing
// target is replaced at once (so a file written beside its old version can be put in
// its place safely). 0 or -1.
int rename(const char* from, const char* to);

// Writes path anew without risking the old file: write(f) fills a new file, opened with
// mode ("w" or "wb"), made in path's folder under a fresh host name beginning with "."
// (which DOS never sees), so no leftover of an earlier save stands in its way. Only
// when write, every write, the flush to disk and the close succeeded is it renamed over
// path; otherwise it is removed and path, like every other file, stays as it was. The
// signals that end the program are held back meanwhile: one that arrives abandons the
// save, and takes effect once the new file is gone. Returns 0 when path was replaced,
// -1 otherwise.
int ReplaceFile(const char* path, const char* mode, const std::function<bool(File* f)>& write);

// Copies up to count bytes from in's position to out's position, both binary, in one
// step of the kernel where it can (a step of at most 1 MiB through a buffer where it
// cannot, of at most kImagePieceBytes from a file of a disk image); both positions
// move on. The bytes copied (0 at the end of in), or -1 on an error (EFBIG past a
// file-size limit, ENOSPC, EIO, a text stream).
long long fcopy(File* in, File* out, size_t count);

// Opens the file of a disk image that r names (r.image set) to be read in pieces
// (ReadPiecesOnImage). A failure naming the path and the image when it is a directory
// or its cluster chain is broken: "reading B:\X.LZH from the disk image DISK1.hdm: "
// and what the disk's reader said (the image as the drive's disk set names it).
host::Failure OpenFileOnImage(const ResolvedPath& r, host::FatFile& out);

// Reads the file opened so from its start to its end a piece at a time (at most
// kImagePieceBytes), each given to take in order, so that no more of it is held than
// a piece. A sector that cannot be read fails, named as OpenFileOnImage names it; a
// failure of take ends the reading and is returned as it is.
constexpr size_t kImagePieceBytes = 64u << 10;
host::Failure ReadPiecesOnImage(const ResolvedPath& r, const host::FatFile& file,
                                const std::function<host::Failure(std::span<const uint8_t> piece)>& take);

// Closes a stream when it goes out of scope.
struct FileCloser {
  void operator()(File* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<File, FileCloser>;

}  // namespace dos
