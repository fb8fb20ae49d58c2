/*
 * Hands the arguments to runCheckProgram() and exits with its status.
 */
#include "check/CheckProgram.h"

int main(int argc, char **argv) {
    return runCheckProgram(argc, argv);
}
