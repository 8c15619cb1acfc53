// The main menu: the top of the menu mode. Leaving it ends the program.
#pragma once

// Offers the companion program, the restore menu, the option menu and the end, runs
// the chosen item and comes back with the bar on it, until ESC or "終了".
void MainMenu();
