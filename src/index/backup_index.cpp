#include "index/backup_index.h"

BackupIndexListRecord BackupIndexList = {};
