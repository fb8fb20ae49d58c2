// The card logs of a procedure under test: the virtual cards a scenario lists, each with an
// empty log, and a log read back as its messages.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <QStringList>

#include "procedures/CardLogs.h"
#include "tervex.h"
#include "tervex_sim.h"

// Loads `scenario` into the virtual cards, gives `logs` an empty log for every card it lists,
// and forgets the calls made so far.
inline void loadCards(CardLogs &logs, const std::string &scenario) {
    EXPECT_EQ(tervex_sim::loadScenario(scenario), "");
    logs.reset(GetNumCards());
    tervex_sim::clearCalls();
}

// The messages of `card`'s log, each without the break that follows it.
inline QStringList messagesOf(const CardLogs &logs, int32_t card) {
    QStringList messages =
        logs.records().at(static_cast<size_t>(card)).Log.split(CardLogs::LogBreak);
    messages.removeLast();
    return messages;
}
