// The file selector: one file of a directory picked from a paged list of its names.
#pragma once

#include <cstdint>

constexpr int kFileSelectorPage = 18;    // names on one page
constexpr int kFileSelectorPool = 4096;  // bytes for the names found
constexpr int kFileSelectorNames = 256;  // names found at most

// Lists the files of dir (a drive and directory ending in a backslash) in directory
// order, 18 a page between the items "前の一覧" and "次の一覧", which turn the pages
// round. Returns 1 with the chosen name (13 bytes at most, zero included) in result,
// 0 on ESC (result unchanged), -1 when memory or a window is short.
int16_t GetFilename(const char* dir, char* result);
