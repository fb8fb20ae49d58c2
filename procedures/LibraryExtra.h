// The virtual card library's extras beyond tervex.h (its notices, the card a front panel should
// show), looked up at run time: another card library lacks them, and the program runs on it all
// the same.
#pragma once

#include <dlfcn.h>

// The library's function `symbol` of type `Function`, or nullptr where the library has none.
template <class Function> Function libraryExtra(const char *symbol) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, symbol));
}
