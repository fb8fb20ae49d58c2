// The installed program, started as a user would: it finds its card library by itself and
// its calls reach the virtual card's trace.
#include <fstream>
#include <vector>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/ProgramTrace.h"

namespace {

// Runs the program offscreen with LD_LIBRARY_PATH removed, so it starts only if it can locate its
// libraries unaided, then reads its trace back. The checks go by position in the trace: the card
// count comes first, followed by an id and a name query for each card in turn. The process is
// stopped before the final read, so the trace no longer grows while it is checked.
TEST(InstalledProgram, StartsWithoutLibraryPathAndQueriesEveryCardInOrder) {
    const QString program = QStringLiteral(WDG_INSTALLED_PROGRAM);
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("cards.json"));
    const QString trace = dir.filePath(QStringLiteral("trace.jsonl"));
    std::ofstream(scenario.toStdString())
        << R"({"cards": [{"name": "First card", "id": 17}, {"name": "Second card", "id": 18}]})";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
            // Recounted from the whole trace on every try; a line without an "op" counts as 0.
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
    // One count line plus two queries for each of two cards makes five, the least the fixed
    // indexes below need.
    ASSERT_GE(lines.size(), 5u) << process.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0]["op"], "GetNumCards");
    EXPECT_EQ(lines[0]["result"], 2);
    const char *const queries[] = {"QueryCardID", "QueryCardName"};
    for (size_t card = 0; card < 2; ++card) {
        for (size_t query = 0; query < 2; ++query) {
            const nlohmann::json &line = lines[1 + 2 * card + query];
            EXPECT_EQ(line["op"], queries[query]);
            EXPECT_EQ(line["card"], card);
            EXPECT_EQ(line["status"], 0);
        }
    }
    EXPECT_EQ(lines[1]["id"], 17);
    EXPECT_EQ(lines[4]["name"], "Second card");
}

} // namespace
