// wdg-check from its command line to its exit status: the cards opened as the window opens them,
// the run, its reports and the counts line, and the safe end on a termination signal.
#pragma once

int runCheckProgram(int argc, char **argv);
