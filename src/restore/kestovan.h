// Starting the companion backup program with the options and arguments the user types.
#pragma once

// Main menu item 1: asks for the arguments, confirms the command line, runs it on rows
// 1 to 24 with the function-key row shown, and repaints the screen afterwards.
void DoKestovan();
