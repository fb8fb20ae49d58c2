// Calls of the card library that a fault report can name: a fault raised inside one is told,
// as it unwinds, which call on which card raised it.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "tervex.h"

// The card of a call made for no card, such as GetNumCards.
constexpr int32_t NoCard = -1;

// Told of every card library call that raises a fault, while the fault unwinds: the program's
// fault report learns where the fault came from. Null (the default) tells no one.
using CallFaultHook = void (*)(const char *call, int32_t card) noexcept;
void setCallFaultHook(CallFaultHook hook) noexcept;
CallFaultHook callFaultHook() noexcept;

// Marks the card library call `call` on `card` while it runs.
class CardCallMark {
public:
    CardCallMark(const char *call, int32_t card) noexcept
        : name(call), number(card), unwinding(std::uncaught_exceptions()) {}
    ~CardCallMark() {
        if (std::uncaught_exceptions() > unwinding) {
            if (const CallFaultHook hook = callFaultHook()) {
                hook(name, number);
            }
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

// `operation`(card, arguments...), named `call` (its C name, "WDG_ReadStatus") should it raise.
template <class... Parameters, class... Arguments>
uint32_t cardCall(const char *call, uint32_t(TERVEX_CALL *operation)(int32_t, Parameters...),
                  int32_t card, Arguments &&...arguments) {
    const CardCallMark mark(call, card);
    return operation(card, std::forward<Arguments>(arguments)...);
}

// GetNumCards(), named should it raise; a negative count is as good as none.
int32_t cardCount();
