// The restore menu: loading the index lists, saving the restore index list, and the
// full and partial restores.
#pragma once

// Runs the menu until the user leaves it with ESC or its last item. Each selection
// starts on the item chosen last.
void RestoreMenu();
