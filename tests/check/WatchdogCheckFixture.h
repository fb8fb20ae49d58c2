// Runs a watchdog check (timing, event) in process on the virtual card's manual clock: the check
// starts at 0 ms, and WDGTime's ticks are delivered one interval after the last, as the event loop
// delivers them, until the check has finished or the time given has passed. A tick may be held up
// to show a busy event loop.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTimer>

#include "check/Check.h"
#include "check/Profile.h"
#include "check/Reports.h"
#include "check/RunRecord.h"
#include "tervex_sim.h"
#include "tests/LibraryState.h"
#include "tests/RecordedCalls.h"
#include "tests/TimerTick.h"
#include "tests/check/CaseMeasurement.h"

template <class CheckType> class WatchdogCheckFixture : public LibraryStateTest {
protected:
    // `check` on card `card` of `scenario` with `profile`, run until it ends or `untilMs`;
    // `heldUp` delays the n-th tick (from 1) by that many milliseconds.
    void runCheck(CheckType &check, const std::string &scenario, int32_t card = 0,
                  const Profile &profile = {}, int64_t untilMs = 30000,
                  const std::map<int, int64_t> &heldUp = {}) {
        startCheck(check, scenario, card, profile);
        runUntil(check, untilMs, heldUp);
    }

    void startCheck(CheckType &check, const std::string &scenario, int32_t card = 0,
                    const Profile &profile = {}) {
        if (!scenario.empty()) {
            ASSERT_EQ(tervex_sim::loadScenario(scenario), "");
        }
        tervex_sim::setTime(0.0);
        tervex_sim::clearCalls();
        check.setClock([] { return qRound64(tervex_sim::now() * 1000.0); });
        QObject::connect(&check, &Check::finished, [this] { ++finished; });
        record.card = card;
        check.start(card, profile, record);
    }

    void runUntil(CheckType &check, int64_t untilMs, const std::map<int, int64_t> &heldUp = {}) {
        auto *const timer = check.template findChild<QTimer *>(QStringLiteral("WDGTime"));
        ASSERT_NE(timer, nullptr);
        while (finished == 0 && timer->isActive() && lastTickMs + timer->interval() <= untilMs) {
            ++ticks;
            const auto late = heldUp.find(ticks);
            lastTickMs += timer->interval() + (late == heldUp.end() ? 0 : late->second);
            tervex_sim::setTime(static_cast<double>(lastTickMs) / 1000.0);
            deliverTick(timer);
        }
    }

    // The measurement `name` of the case; a failed expectation when it has none.
    const Measurement *measurement(const QString &name) const {
        return measurementOf(record, name);
    }

    std::vector<std::string> measurementNames() const {
        std::vector<std::string> names;
        for (const Measurement &each : record.measurements) {
            names.push_back(each.name.toStdString());
        }
        return names;
    }

    std::vector<std::string> stepTexts() const {
        std::vector<std::string> texts;
        for (const Step &step : record.steps) {
            texts.push_back(step.text.toStdString());
        }
        return texts;
    }

    // The cards the recorded calls of `op` went to.
    static std::vector<int> cardsOf(std::string_view op) {
        std::vector<int> cards;
        for (const auto &call : recorded::callsOf(op)) {
            cards.push_back(call["card"].template get<int>());
        }
        return cards;
    }

    CaseRecord record;
    int finished = 0;
    int ticks = 0;
    int64_t lastTickMs = 0;
};
