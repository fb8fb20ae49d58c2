// The installed program, started as a user would: it finds its card library by itself and
// its calls reach the virtual card's trace.
#include <fstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/fixtures/ProgramTrace.h"

namespace {

// Runs the installed program offscreen against card files written to a temporary directory and
// judges it from outside, by the trace file its card calls leave and by its stderr. One test
// checks the order and results of the start-up calls for two cards. The other goes through
// startWithCards, which starts the program once per case and returns its first trace line, so that
// the card count shows which card file won. Each run follows the same order: write the files,
// start, poll the trace until enough has arrived, terminate, then read the results.
TEST(InstalledProgram, StartsWithoutLibraryPathAndQueriesEveryCardInOrder) {
    const QString program = QStringLiteral(WDG_INSTALLED_PROGRAM);
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("cards.json"));
    const QString trace = dir.filePath(QStringLiteral("trace.jsonl"));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program starts and reads it.
    std::ofstream(scenario.toStdString())
        << R"({"cards": [{"name": "First card", "id": 17}, {"name": "Second card", "id": 18}]})";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited library path could supply the card library and hide a program that cannot find
    // it by itself.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TERVEX_SIM_CONFIG"), scenario);
    environment.insert(QStringLiteral("TERVEX_SIM_TRACE"), trace);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();

    // The first poll ticks follow start-up within a fraction of a second.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Every poll reads the whole trace again, so the count restarts from zero; a line
            // without "op" counts as no readback.
            int readbacks = 0;
            for (const auto &line : readTrace(trace)) {
                readbacks += line.value("op", "") == "DO_ReadbackAll" ? 1 : 0;
            }
            return readbacks >= 3;
        },
        10000));
    process.terminate();
    process.waitForFinished(5000);

    const std::vector<nlohmann::json> lines = readTrace(trace);
    // One GetNumCards line plus three lines for each of two cards makes 7; stopping here on fewer
    // keeps the fixed indexes below in range.
    ASSERT_GE(lines.size(), 7u) << process.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0]["op"], "GetNumCards");
    EXPECT_EQ(lines[0]["result"], 2);
    // Each card's lock (a virtual card needs none, and says so at once), then its queries.
    const char *const queries[] = {"TervexCard_Lock", "QueryCardID", "QueryCardName"};
    for (size_t card = 0; card < 2; ++card) {
        for (size_t query = 0; query < 3; ++query) {
            const nlohmann::json &line = lines[1 + 3 * card + query];
            EXPECT_EQ(line["op"], queries[query]);
            EXPECT_EQ(line["card"], card);
            EXPECT_EQ(line["status"], 0);
        }
    }
    EXPECT_EQ(lines[2]["id"], 17);
    EXPECT_EQ(lines[6]["name"], "Second card");
}

// The first trace line of the installed program started with `arguments` and TERVEX_SIM_CONFIG
// set to `environmentCards` (unset when empty), and what it wrote on stderr.
struct FirstCall {
    // Stays null when the program did not start or traced nothing; callers must check that before
    // indexing it.
    nlohmann::json line;
    std::string err;
};

// Polls until the trace has a line, then ends the program and reads the trace and stderr after the
// wait for its exit.
FirstCall startWithCards(const QStringList &arguments, const QString &environmentCards,
                         const QString &trace) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    // Removed first, so that an empty `environmentCards` means unset even if the test's own
    // environment has the variable.
    environment.remove(QStringLiteral("TERVEX_SIM_CONFIG"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TERVEX_SIM_CHANNEL"), QStringLiteral("off"));
    environment.insert(QStringLiteral("TERVEX_SIM_TRACE"), trace);
    if (!environmentCards.isEmpty()) {
        environment.insert(QStringLiteral("TERVEX_SIM_CONFIG"), environmentCards);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WDG_INSTALLED_PROGRAM), arguments);
    FirstCall first;
    if (!process.waitForStarted(5000)) {
        return first;
    }
    const bool called = QTest::qWaitFor([&] { return !readTrace(trace).empty(); }, 10000);
    process.terminate();
    process.waitForFinished(5000);
    const std::vector<nlohmann::json> lines = readTrace(trace);
    if (called && !lines.empty()) {
        first.line = lines[0];
    }
    first.err = process.readAllStandardError().toStdString();
    return first;
}

// --cards FILE shows the cards of FILE, also when TERVEX_SIM_CONFIG names another; a bad card
// file is refused as through TERVEX_SIM_CONFIG: named on stderr, no card from it.
TEST(InstalledProgram, CardsOptionNamesTheCardFileAndWinsOverTheEnvironment) {
    QTemporaryDir dir;
    const QString three = dir.filePath(QStringLiteral("three.json"));
    const QString one = dir.filePath(QStringLiteral("one.json"));
    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    std::ofstream(three.toStdString()) << R"({"cards": [{}, {}, {}]})";
    std::ofstream(one.toStdString()) << R"({"cards": [{}]})";
    std::ofstream(bad.toStdString()) << R"({"cards": [{"outputs": 40}]})";
    struct Case {
        const char *what;
        QStringList arguments;
        QString environment;
        // The expected GetNumCards result, 0 for a refused file.
        int cards;
        std::string refusal; // on stderr, empty when the file is taken
    };
    // Where both sources are given their card counts differ: 1 from --cards against 3 from the
    // environment. The bad file expects 0 rather than 3, so a refusal must not fall back to
    // TERVEX_SIM_CONFIG.
    const Case cases[] = {
        {"--cards alone", {QStringLiteral("--cards"), three}, {}, 3, {}},
        {"--cards=FILE", {QStringLiteral("--cards=") + one}, {}, 1, {}},
        {"--cards over TERVEX_SIM_CONFIG", {QStringLiteral("--cards"), one}, three, 1, {}},
        {"TERVEX_SIM_CONFIG without --cards", {}, three, 3, {}},
        {"a bad file",
         {QStringLiteral("--cards"), bad},
         three,
         0,
         bad.toStdString() + ": /cards/0/outputs: 40 is out of range 0 to 31"},
        {"a missing file",
         {QStringLiteral("--cards"), dir.filePath(QStringLiteral("none.json"))},
         {},
         0,
         dir.filePath(QStringLiteral("none.json")).toStdString()},
    };
    int run = 0;
    for (const Case &test : cases) {
        // Each run needs its own trace file: lines left by an earlier case would end the wait at
        // once and be taken for this run's first call.
        const QString trace = dir.filePath(QStringLiteral("trace-%1.jsonl").arg(run++));
        const FirstCall first = startWithCards(test.arguments, test.environment, trace);
        ASSERT_FALSE(first.line.is_null()) << test.what << ": " << first.err;
        EXPECT_EQ(first.line["op"], "GetNumCards") << test.what;
        EXPECT_EQ(first.line["result"], test.cards) << test.what << ": " << first.err;
        if (test.refusal.empty()) {
            EXPECT_EQ(first.err.find("tervex-sim:"), std::string::npos) << test.what << first.err;
        } else {
            // Matches only the start of the message, so the missing-file case fixes the path but
            // not the reason that follows it.
            EXPECT_NE(first.err.find("tervex-sim: " + test.refusal), std::string::npos)
                << test.what << ": " << first.err;
        }
    }
}

} // namespace
