// The full restore: every directory of every backup disk, disk by disk.
#pragma once

void FullRestore();
