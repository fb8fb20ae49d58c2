// Fixture for window tests: the virtual card library on its manual clock, a scenario, and
// the window built on it, its controls found by name (ui), with the library's recorded calls
// at hand.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainUnit.h"
#include "tervex_sim.h"
#include "tests/FormControls.h"
#include "tests/RecordedCalls.h"
#include "tests/SharedState.h"

class FormFixture : public SharedStateTest {
protected:
    // Loads `scenario` (or the two default cards when empty) and creates the window.
    TMainForm &start(std::string_view scenario = {}) {
        form.reset();
        if (scenario.empty()) {
            tervex_sim::loadDefaultCards();
        } else {
            const std::string refused = tervex_sim::loadScenario(scenario);
            EXPECT_EQ(refused, "");
        }
        tervex_sim::clearCalls();
        form = std::make_unique<TMainForm>();
        ui = controlsOf(*form);
        return *form;
    }

    // The controls and timers of `window`, found by name; a name not found fails the test.
    static FormControls controlsOf(const QWidget &window) {
        try {
            return FormControls(window);
        } catch (const MissingControl &missing) {
            ADD_FAILURE() << "the window's controls: " << missing.what();
            throw;
        }
    }

    // The recorded calls of one operation, in order.
    static std::vector<CallLine> callsOf(std::string_view op) { return recorded::callsOf(op); }

    // The "op" of every recorded call, in order (card events left out).
    static std::vector<std::string> ops() {
        std::vector<std::string> names;
        for (const auto &line : recorded::calls()) {
            if (line.contains("op")) {
                names.push_back(line["op"].get<std::string>());
            }
        }
        return names;
    }

    std::unique_ptr<TMainForm> form;
    FormControls ui; // the controls of `form`
};
