// The keys of what a virtual card senses, as the channel writes them and the panel reads and
// drives them: the library's table, read alone.
#pragma once

#include <cstddef>

#include "sensed_fields.h"

// The key of row `field` of tervex_sim::kSensedFields: the table's keys are string literals, so
// the text ends with a NUL.
inline const char *sensedKey(std::size_t field) {
    return tervex_sim::kSensedFields[field].key.data();
}
