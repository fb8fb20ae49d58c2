// The exception a library call raises: a fault rule's "raise", or chaos.
#pragma once

#include <stdexcept>

// Thrown across the library's boundary, so its type is visible to the program. It keeps the name
// the control interface (tervex_sim.h) has always exported it under.
namespace tervex_sim {

class __attribute__((visibility("default"))) Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tervex_sim

namespace tervex {

using tervex_sim::Fault;

} // namespace tervex
