// Moving between drives and directories, and finding files on the ready source drives
// without touching a drive that holds no disk.
#pragma once

#include <cstdint>

#include "host/dos_file.h"

extern int16_t SavedDrive;
extern char SavedDirectory[129];

void GoToDirectory(const char* path);
void PushDirectory(const char* path);
void PopDirectory();
int16_t DriveReady(uint16_t device_unit);
dos::File* OpenOnSourceDrives(const char* name, const char* mode);
// names: the caller's buffers of 13 bytes or more.
int16_t ListOnSourceDrives(const char* pattern, char* const* names, int capacity);
int16_t FindSourceDrive(const char* name);
