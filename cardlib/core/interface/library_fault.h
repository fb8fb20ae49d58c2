// The exception a library call raises: a fault rule's "raise", or chaos.
#pragma once

#include <stdexcept>

namespace tervex {

// Thrown across the library's boundary, so its type is visible to the program.
class __attribute__((visibility("default"))) Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tervex
