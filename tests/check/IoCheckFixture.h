// Runs an I/O check (status, temperature, analog, outputs, pwm, speaker) in process on virtual
// cards: the card file is loaded, the check started on a card of it, and where the check waits
// for the input poll its PollTime ticks are delivered by hand until it has finished.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// The calls that reached the card, "<op> <field>" for the fields named, in order.
inline std::vector<std::string> sent(const std::vector<std::string> &ops,
                                     const std::vector<std::string> &fields = {}) {
    std::vector<std::string> lines;
    for (const auto &call : recorded::calls()) {
        const std::string op = call["op"];
        if (std::find(ops.begin(), ops.end(), op) == ops.end()) {
            continue;
        }
        std::string line = op;
        for (const std::string &field : fields) {
            if (call.contains(field)) {
                line += " " + call[field].dump();
            }
        }
        lines.push_back(line);
    }
    return lines;
}

class IoCheckFixture : public LibraryStateTest {
protected:
    void SetUp() override {
        LibraryStateTest::SetUp();
        tervex_sim::useManualClock();
    }

    // A case of a table starts as if it were the suite's first.
    void freshCase() {
        resetLibraryState();
        tervex_sim::useManualClock();
        record = {};
        finished = 0;
        ticks = 0;
    }

    // `check` on card `card` of the cards `cards` (the card file's list) with `profile`.
    void startCheck(Check &check, const nlohmann::json &cards, int32_t card = 0,
                    const Profile &profile = {}) {
        ASSERT_EQ(tervex_sim::loadScenario(nlohmann::json{{"cards", cards}}.dump()), "");
        tervex_sim::clearCalls();
        QObject::connect(&check, &Check::finished, [this] { ++finished; });
        record.card = card;
        check.start(card, profile, record);
    }

    // Delivers up to `most` ticks of the check's poll, while it runs.
    void deliverTicks(Check &check, int most = 100) {
        auto *const timer = check.findChild<QTimer *>(QStringLiteral("PollTime"));
        ASSERT_NE(timer, nullptr);
        for (int tick = 0; tick < most && finished == 0 && timer->isActive(); ++tick) {
            ++ticks;
            tervex_sim::setTime(tervex_sim::now() + timer->interval() / 1000.0);
            deliverTick(timer);
        }
    }

    void runCheck(Check &check, const nlohmann::json &cards, int32_t card = 0,
                  const Profile &profile = {}) {
        startCheck(check, cards, card, profile);
        if (finished == 0) {
            deliverTicks(check);
        }
    }

    // One case of a table of card files: `check` on card 1 of two, the second `card`.
    struct CardCase {
        const char *name;
        nlohmann::json card;
        Profile profile;
        Outcome outcome;
        const char *message; // in caseMessage; none for a pass
    };

    // Runs `check` on `c` and expects its outcome and message; a skip is a card not tested.
    void expectCase(Check &check, const CardCase &c) {
        runCheck(check, nlohmann::json::array({nlohmann::json::object(), c.card}), 1, c.profile);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(record.outcome, c.outcome) << message();
        EXPECT_EQ(check.couldNotTest(), c.outcome == Outcome::Skip);
        if (c.outcome == Outcome::Pass) {
            EXPECT_EQ(message(), "");
        } else {
            EXPECT_NE(std::string(c.message), "");
            EXPECT_NE(message().find(c.message), std::string::npos)
                << message() << " does not hold " << c.message;
        }
    }

    // The measurement `name` of the case; a failed expectation when it has none.
    const Measurement *measurement(const QString &name) const {
        return measurementOf(record, name);
    }

    std::string message() const { return caseMessage(record).toStdString(); }

    CaseRecord record;
    int finished = 0;
    int ticks = 0;
};
