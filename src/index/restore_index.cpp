#include "index/restore_index.h"

RestoreIndexListRecord RestoreIndexList = {};
char RestoreIndexFileName[129] = "";
