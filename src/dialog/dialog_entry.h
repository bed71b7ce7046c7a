#pragma once

// The settings dialog as start-up's mode dispatch calls it in the two dialog
// run modes (1: no argument, 2: "/c"). A QApplication exists and the settings
// catalogue is loaded before it is called. Shows the dialog centred on the
// screen and returns the event loop's result; closing the dialog ends it.
int RunConfigDialog(int runMode);
