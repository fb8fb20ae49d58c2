// Calls of the card library that the fault report can name: a fault raised inside one is
// reported with the call and the card it was made for.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "app/FaultReport.h"
#include "tervex.h"

// Marks the card library call `call` on `card` (FaultReport::NoCard for none) while it runs:
// should it raise, the fault report learns where the fault came from as it unwinds.
class CardCallMark {
public:
    CardCallMark(const char *call, int32_t card) noexcept
        : name(call), number(card), unwinding(std::uncaught_exceptions()) {}
    ~CardCallMark() {
        if (std::uncaught_exceptions() > unwinding) {
            FaultReport::instance().raisedIn(name, number);
        }
    }
    CardCallMark(const CardCallMark &) = delete;
    CardCallMark &operator=(const CardCallMark &) = delete;
    CardCallMark(CardCallMark &&) = delete;
    CardCallMark &operator=(CardCallMark &&) = delete;

private:
    const char *name;
    int32_t number;
    int unwinding;
};

// `operation`(card, arguments...), named `call` in the fault report should it raise.
template <class... Parameters, class... Arguments>
uint32_t cardCall(const char *call, uint32_t(TERVEX_CALL *operation)(int32_t, Parameters...),
                  int32_t card, Arguments &&...arguments) {
    const CardCallMark mark(call, card);
    return operation(card, std::forward<Arguments>(arguments)...);
}

// GetNumCards(), named in the fault report should it raise.
inline int32_t cardCount() {
    const CardCallMark mark("GetNumCards", FaultReport::NoCard);
    return GetNumCards();
}
