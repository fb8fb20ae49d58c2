// A program that arms card 0's watchdog and ends without stopping it: the card library must
// disarm it as the program exits.
#include "tervex.h"

int main() {
    return WDG_Start(0) == 0 ? 0 : 1;
}
