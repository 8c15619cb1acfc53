// MS-DOS drive and directory services over the drive map: the current drive, a current
// directory kept per drive as DOS keeps it, directory change and creation.
#pragma once

#include "base/failure.h"
#include "base/fd.h"

namespace dos {

// Current drive, 0 = A.
int getdisk();
// Selects drive n (0 = A) when it is mapped; returns the number of drives (26) as
// DOS does, whether or not the drive could be selected.
int setdisk(int n);

// The current directory of drive (0 = current drive, 1 = A, ...) into buf, without
// drive and without leading backslash ("" at the root), as DOS reports it; buf holds
// 64 bytes or more. Returns 0, or -1 when the drive is not mapped.
int getcurdir(int drive, char* buf);

// Changes the current directory of the drive the path names (the current drive when it
// names none). Returns 0, or -1 when the path is not an existing directory.
int chdir(const char* path);

// True when path names an existing directory, at any depth (the current directory is
// not changed).
bool IsDirectory(const char* path);

// A descriptor (O_PATH, close-on-exec) of the host folder of the DOS directory path, at
// any depth, walked as every file service walks; empty when it is no directory or one
// of a disk image, which has no host folder.
host::Fd OpenHostFolder(const char* path);

// Makes every directory of path that is missing, from its drive's root down, in one
// walk, and opens the directory path names (O_PATH, close-on-exec) into folder: how a
// restore makes and enters its target. A failure says which component could not be
// had ("A:\\PLAIN: Not a directory", EROFS: on a floppy drive, nothing is made); without
// one, folder is still empty when path is there but is no directory or one of a disk
// image, which has no host folder.
host::Failure MakeDirectoryPath(const char* path, host::Fd& folder);

// Creates a directory. Returns 0, or -1 with errno set (EEXIST: it exists already; its
// parent is missing, the path cannot be created inside its drive, EROFS: the drive is
// a floppy drive).
int mkdir(const char* path);

}  // namespace dos
