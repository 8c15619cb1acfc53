// Buffer sizes that routines of several layers share, each with the zero byte.
#pragma once

// A DOS path of a setting or a directory entry: at most 128 bytes.
constexpr int kPathMax = 128;
constexpr int kPathSize = kPathMax + 1;

// A path with a drive letter and colon put in front of a path of kPathSize: "B:" + path,
// with room for a separator and an extension.
constexpr int kDrivePathSize = 134;

// A path handed to the directory search: DOS searches paths of at most 65 bytes.
constexpr int kSearchPathSize = 66;
