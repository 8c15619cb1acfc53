#include "restore/full_restore.h"

void FullRestore() {}
