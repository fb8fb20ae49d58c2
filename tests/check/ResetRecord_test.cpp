// The reset run's record: what the writer puts on disk reads back, and the resume's verdict from a
// record as a reset leaves it (clean, cut short, without heartbeats, of another card, after a
// boot the card did not cause).
#include <chrono>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "check/ResetRecord.h"
#include "check/ResetRun.h"
#include "tervex.h"
#include "tervex_sim.h"

namespace {

using ::testing::HasSubstr;

constexpr uint32_t kCardReset = 0x20; // WDIOF_CARDRESET

const QString kBootBefore = QStringLiteral("9d3b1a8e-0000-4000-8000-000000000001");
const QString kBootAfter = QStringLiteral("9d3b1a8e-0000-4000-8000-000000000002");

ResetStart exampleStart() {
    ResetStart start;
    start.check = QStringLiteral("timing");
    start.card = {0, QStringLiteral("i6300ESB timer"), 0};
    start.periodSeconds = 4.0;
    start.lowSeconds = 3.8;
    start.highSeconds = 5.0;
    start.bootId = kBootBefore;
    start.lastPet = {
        QDateTime::fromString(QStringLiteral("2027-01-02T16:40:00.123Z"), Qt::ISODateWithMs),
        812.5};
    return start;
}

// What the resume finds after the boot the card caused.
ResumeFacts afterTheReset() {
    return {{0, QStringLiteral("i6300ESB timer"), 0}, 0, kCardReset, kBootAfter};
}

class ResetRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const char *name = "reset.jsonl") const { return folder.filePath(name); }

    // A record written by the writer for `check`: the start line and, by hand, heartbeats at
    // these times after the last pet (seconds), each line as the writer makes it.
    QString recordWith(const std::vector<double> &heartbeatsAfterPet, const QByteArray &tail = {},
                       const char *check = "timing") {
        ResetStart start = exampleStart();
        start.check = QString::fromLatin1(check);
        {
            ResetRecordWriter writer;
            EXPECT_EQ(writer.start(path(), start), QString());
        }
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::Append));
        int number = 0;
        for (const double after : heartbeatsAfterPet) {
            const QDateTime wall = start.lastPet.wall.addMSecs(static_cast<qint64>(after * 1000));
            file.write(QStringLiteral(R"({"heartbeat":%1,"time":"%2","clock":%3})")
                           .arg(++number)
                           .arg(wall.toString(Qt::ISODateWithMs))
                           .arg(start.lastPet.clock + after, 0, 'f', 3)
                           .toUtf8() +
                       '\n');
        }
        file.write(tail);
        return path();
    }

    QTemporaryDir folder;
};

TEST_F(ResetRecordTest, WrittenRecordReadsBackWithItsHeartbeatsInOrder) {
    ResetRecordWriter writer;
    const ResetStart start = exampleStart();
    ASSERT_EQ(writer.start(path(), start), QString());
    for (int beat = 0; beat < 3; ++beat) {
        ASSERT_EQ(writer.heartbeat(), QString());
    }
    const ResetRecordRead read = readResetRecord(path());
    ASSERT_EQ(read.error, QString());
    EXPECT_EQ(read.start.check, QStringLiteral("timing"));
    EXPECT_EQ(read.start.card.card, 0);
    EXPECT_EQ(read.start.card.name, start.card.name);
    EXPECT_EQ(read.start.periodSeconds, 4.0);
    EXPECT_EQ(read.start.lowSeconds, 3.8);
    EXPECT_EQ(read.start.highSeconds, 5.0);
    EXPECT_EQ(read.start.bootId, kBootBefore);
    EXPECT_EQ(read.start.lastPet.wall, start.lastPet.wall);
    EXPECT_EQ(read.start.lastPet.clock, 812.5);
    EXPECT_DOUBLE_EQ(read.heartbeatSeconds, 0.1);
    EXPECT_FALSE(read.tornTail);
    ASSERT_EQ(read.heartbeats.size(), 3u);
    for (std::size_t i = 0; i < read.heartbeats.size(); ++i) {
        EXPECT_EQ(read.heartbeats[i].number, static_cast<int64_t>(i + 1));
        EXPECT_TRUE(read.heartbeats[i].time.wall.isValid());
        if (i > 0) {
            EXPECT_GE(read.heartbeats[i].time.clock, read.heartbeats[i - 1].time.clock);
        }
    }
    // The wall clock as ISO 8601 in UTC with milliseconds, one JSON object a line.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readLine();
    EXPECT_THAT(first.toStdString(), HasSubstr(R"("last_pet":"2027-01-02T16:40:00.123Z")"));
    EXPECT_THAT(first.toStdString(), HasSubstr(R"("check":"timing")"));
    EXPECT_TRUE(first.endsWith('\n'));
}

TEST_F(ResetRecordTest, ANewRecordReplacesTheOldOne) {
    recordWith({0.1, 0.2, 0.3});
    ResetRecordWriter writer;
    ASSERT_EQ(writer.start(path(), exampleStart()), QString());
    EXPECT_TRUE(readResetRecord(path()).heartbeats.empty());
}

TEST_F(ResetRecordTest, HeartbeatThreadWritesUntilStopped) {
    ResetRecordWriter writer;
    ASSERT_EQ(writer.start(path(), exampleStart()), QString());
    writer.startHeartbeats(std::chrono::milliseconds(5));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (readResetRecord(path()).heartbeats.size() < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    writer.stopHeartbeats();
    const auto written = readResetRecord(path()).heartbeats.size();
    EXPECT_GE(written, 3u);
    EXPECT_EQ(writer.heartbeatError(), QString());
    // Stopped means no more lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(readResetRecord(path()).heartbeats.size(), written);
}

TEST_F(ResetRecordTest, FailuresToWriteNameTheFile) {
    ResetRecordWriter writer;
    const QString missing = folder.filePath(QStringLiteral("no-such-folder/reset.jsonl"));
    EXPECT_THAT(writer.start(missing, exampleStart()).toStdString(),
                HasSubstr("cannot create " + missing.toStdString() + ": "));
    EXPECT_EQ(writer.heartbeat(), QStringLiteral("no record started"));
}

// The resume's verdict, from a record as the machine left it and what the boot shows.
struct ResumeCase {
    const char *label;
    std::vector<double> heartbeats; // seconds after the last pet
    QByteArray tail;                // written after them, as a reset may cut a line
    void (*change)(ResumeFacts &);  // what differs from the boot the card caused; may be null
    Outcome outcome;
    std::string reason;             // the verdict's reason (empty on a pass)
    std::optional<double> measured; // reset_after_last_pet
};

void PrintTo(const ResumeCase &row, std::ostream *out) {
    *out << row.label;
}

std::vector<double> heartbeatsUntil(double last) {
    std::vector<double> times;
    for (long tenth = 1; tenth <= std::lround(last * 10); ++tenth) {
        times.push_back(static_cast<double>(tenth) / 10.0);
    }
    return times;
}

const ResumeCase kResumeCases[] = {
    {"Clean", heartbeatsUntil(4.0), {}, nullptr, Outcome::Pass, "", 4.0},
    {"TornLastLine", heartbeatsUntil(4.1), R"({"heartbeat":42,"time":"2027-01-)", nullptr,
     Outcome::Pass, "", 4.1},
    {"TornLastLineEndedByZeros", heartbeatsUntil(4.1),
     QByteArray(R"({"heart)") + QByteArray(64, '\0'), nullptr, Outcome::Pass, "", 4.1},
    {"TornLastLineWithItsBreak", heartbeatsUntil(4.1), "{\"heartbeat\":42,\"ti\n", nullptr,
     Outcome::Pass, "", 4.1},
    {"NoHeartbeat",
     {},
     {},
     nullptr,
     Outcome::Fail,
     "the record has no heartbeat: when the machine went down is not known",
     std::nullopt},
    {"WrongCard",
     heartbeatsUntil(4.0),
     {},
     [](ResumeFacts &facts) { facts.card.name = QStringLiteral("Software Watchdog"); },
     Outcome::Fail,
     R"(the record is of card 0 "i6300ESB timer" (id 0), but card 0 "Software Watchdog" (id 0) )"
     "is here now",
     4.0},
    {"BootStatusWithoutTheResetFlag",
     heartbeatsUntil(4.0),
     {},
     [](ResumeFacts &facts) { facts.bootFlags = 0; },
     Outcome::Fail,
     "the boot status of card 0 (0x0000) does not show that its watchdog reset the machine "
     "(WDIOF_CARDRESET, 0x20)",
     4.0},
    {"BootStatusUnreadable",
     heartbeatsUntil(4.0),
     {},
     [](ResumeFacts &facts) { facts.bootStatusStatus = 1095; },
     Outcome::Fail,
     "the boot status of card 0 could not be read: error 1095",
     4.0},
    {"SameBoot",
     heartbeatsUntil(4.0),
     {},
     [](ResumeFacts &facts) { facts.bootId = kBootBefore; },
     Outcome::Fail,
     "the machine has not restarted since the record was written",
     4.0},
    {"ResetTooEarly",
     heartbeatsUntil(2.0),
     {},
     nullptr,
     Outcome::Fail,
     "reset_after_last_pet 2.000 s not within 3.800 s .. 5.000 s",
     2.0},
    {"ResetTooLate",
     heartbeatsUntil(5.5),
     {},
     nullptr,
     Outcome::Fail,
     "reset_after_last_pet 5.500 s not within 3.800 s .. 5.000 s",
     5.5},
};

class ResumeVerdictTest : public ResetRecordTest,
                          public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeVerdictTest, JudgesTheRecordAgainstTheBoot) {
    const auto &row = GetParam();
    ResumeFacts facts = afterTheReset();
    if (row.change) {
        row.change(facts);
    }
    const CaseRecord verdict = resumeVerdict(recordWith(row.heartbeats, row.tail), facts);
    // A cut line is dropped and said so; the heartbeats before it count.
    const ResetRecordRead read = readResetRecord(path());
    EXPECT_EQ(read.tornTail, !row.tail.isEmpty());
    EXPECT_EQ(read.heartbeats.size(), row.heartbeats.size());
    EXPECT_EQ(verdict.steps.front().text.contains(QStringLiteral("the last line cut short")),
              !row.tail.isEmpty());
    EXPECT_EQ(verdict.check, QStringLiteral("timing"));
    EXPECT_EQ(verdict.card, 0);
    EXPECT_EQ(verdict.outcome, row.outcome);
    EXPECT_EQ(verdict.reason.toStdString(), row.reason);
    if (row.measured) {
        ASSERT_EQ(verdict.measurements.size(), 1u);
        const Measurement &measured = verdict.measurements[0];
        EXPECT_EQ(measured.name, QStringLiteral("reset_after_last_pet"));
        EXPECT_NEAR(measured.value, *row.measured, 1e-6);
        EXPECT_EQ(measured.units, QStringLiteral("s"));
        EXPECT_EQ(measured.low, 3.8);
        EXPECT_EQ(measured.high, 5.0);
        const bool within = *row.measured >= 3.8 && *row.measured <= 5.0;
        EXPECT_EQ(measured.outcome, within ? Outcome::Pass : Outcome::Fail);
    } else {
        EXPECT_TRUE(verdict.measurements.empty());
    }
    ASSERT_FALSE(verdict.steps.empty());
    const QString last = verdict.steps.back().text;
    if (row.outcome == Outcome::Pass) {
        EXPECT_EQ(last, QStringLiteral("the card reset the machine, %1 s after the last pet")
                            .arg(*row.measured, 0, 'f', 2));
    } else {
        for (const Step &step : verdict.steps) {
            EXPECT_THAT(step.text.toStdString(), ::testing::Not(HasSubstr("the card reset")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, ResumeVerdictTest, ::testing::ValuesIn(kResumeCases),
                         [](const auto &row) { return std::string(row.param.label); });

// The event check's handler was armed with "Do Not Restart": a reset the card caused fails its
// case, naming when it came; where the reset is not shown to be the card's, that is the reason.
TEST_F(ResetRecordTest, AResetInTheEventCheckFailsItsCase) {
    struct Row {
        const char *label;
        double lastHeartbeat; // seconds after the last pet
        void (*change)(ResumeFacts &);
        std::string reason;
    };
    for (const auto &[label, lastHeartbeat, change, reason] :
         {Row{"the card's reset", 4.0, nullptr,
              "the card reset the machine, 4.00 s after the last pet, although its event "
              "handler was armed with \"Do Not Restart\""},
          Row{"the card's reset, late", 5.5, nullptr,
              "reset_after_last_pet 5.500 s not within 3.800 s .. 5.000 s"},
          Row{"another restart", 4.0, [](ResumeFacts &facts) { facts.bootFlags = 0; },
              "the boot status of card 0 (0x0000) does not show that its watchdog reset the "
              "machine (WDIOF_CARDRESET, 0x20)"}}) {
        SCOPED_TRACE(label);
        ResumeFacts facts = afterTheReset();
        if (change) {
            change(facts);
        }
        const CaseRecord verdict =
            resumeVerdict(recordWith(heartbeatsUntil(lastHeartbeat), {}, "event"), facts);
        EXPECT_EQ(verdict.check, QStringLiteral("event"));
        EXPECT_EQ(verdict.card, 0);
        EXPECT_EQ(verdict.outcome, Outcome::Fail);
        EXPECT_EQ(verdict.reason.toStdString(), reason);
        ASSERT_EQ(verdict.measurements.size(), 1u);
        EXPECT_EQ(verdict.measurements[0].name, QStringLiteral("reset_after_last_pet"));
        EXPECT_NEAR(verdict.measurements[0].value, lastHeartbeat, 1e-6);
    }
}

// The record names its check; one written before records did is the timing check's, and a
// check that never lets the watchdog run out makes it no record of a reset run.
TEST_F(ResetRecordTest, TheRecordNamesItsCheck) {
    const QByteArray rest =
        R"("card":0,"name":"i6300ESB timer","id":0,"period_s":4,"low_s":3.8,"high_s":5,)"
        R"("heartbeat_s":0.1,"boot_id":"9d3b1a8e-0000-4000-8000-000000000001",)"
        R"("last_pet":"2027-01-02T16:40:00.123Z","last_pet_clock":812.5})"
        "\n";
    struct Row {
        QByteArray check; // the start line's "check" entry, or empty for none
        std::string read; // the check read back, or empty for a refusal
    };
    for (const auto &[check, expected] :
         {Row{R"("check":"event",)", "event"}, Row{R"("check":"timing",)", "timing"},
          Row{{}, "timing"}, Row{R"("check":"status",)", ""}, Row{R"("check":"",)", ""},
          Row{R"("check":7,)", ""}}) {
        SCOPED_TRACE(check.toStdString());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"reset_run":1,)" + check + rest);
        file.close();
        const ResetRecordRead read = readResetRecord(path());
        if (expected.empty()) {
            EXPECT_EQ(read.error.toStdString(),
                      path().toStdString() + " is not the record of a reset run");
        } else {
            ASSERT_EQ(read.error, QString());
            EXPECT_EQ(read.start.check.toStdString(), expected);
        }
    }
}

// Records that are not whole: refused with the reason, never judged from what is left.
TEST_F(ResetRecordTest, UnreadableRecordsFailWithTheReason) {
    struct Row {
        const char *label;
        QByteArray text; // nullptr-like empty with `missing` for no file at all
        bool missing;
        std::string reason;
    };
    const QString file = path();
    const std::string name = file.toStdString();
    const QByteArray start = [&] {
        ResetRecordWriter writer;
        EXPECT_EQ(writer.start(file, exampleStart()), QString());
        QFile written(file);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        return written.readAll();
    }();
    const QByteArray beat = R"({"heartbeat":1,"time":"2027-01-02T16:40:00.223Z","clock":812.6})"
                            "\n";
    for (const auto &[label, text, missing, reason] :
         {Row{"missing file", {}, true, "cannot read " + name + ": No such file or directory"},
          Row{"empty file", {}, false, name + " is not the record of a reset run"},
          Row{"another JSON file",
              R"({"cards": []})"
              "\n",
              false, name + " is not the record of a reset run"},
          Row{"start line cut short", start.left(40), false,
              name + " is not the record of a reset run"},
          Row{"corrupt line before the last", start + beat + "{garbage\n" + beat, false,
              name + ": line 3 is not a heartbeat"}}) {
        SCOPED_TRACE(label);
        QFile::remove(file);
        if (!missing) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text);
        }
        const CaseRecord verdict = resumeVerdict(file, afterTheReset());
        EXPECT_EQ(verdict.outcome, Outcome::Fail);
        EXPECT_EQ(verdict.reason.toStdString(), reason);
        EXPECT_TRUE(verdict.measurements.empty());
    }
}

// Through the card library: a virtual card never resets the machine, and its boot status never
// shows a reset, so a resume on it fails by the boot status.
TEST_F(ResetRecordTest, VirtualCardsNeitherResetNorShowAReset) {
    tervex_sim::loadDefaultCards();
    uint32_t status = 99;
    EXPECT_FALSE(cardTimeoutResets(0, status));
    EXPECT_EQ(status, 0u);
    // A card the library does not have cannot say: it counts as resetting.
    EXPECT_TRUE(cardTimeoutResets(7, status));
    EXPECT_EQ(status, 1u);

    // A record of this boot, on the card as it is.
    ResetStart start = exampleStart();
    start.bootId = currentBootId();
    ASSERT_FALSE(start.bootId.isEmpty());
    start.card = {1, QString(), 0};
    char name[TERVEX_NAME_BUFFER_SIZE] = {};
    int32_t length = TERVEX_NAME_BUFFER_SIZE;
    ASSERT_EQ(QueryCardName(1, &length, name), 0u);
    start.card.name = QString::fromUtf8(name, length);
    ASSERT_EQ(QueryCardID(1, &start.card.id), 0u);
    {
        ResetRecordWriter writer;
        ASSERT_EQ(writer.start(path(), start), QString());
    }
    const CaseRecord verdict = resumeFromCard(path());
    EXPECT_EQ(verdict.card, 1);
    EXPECT_EQ(verdict.outcome, Outcome::Fail);
    EXPECT_THAT(verdict.reason.toStdString(),
                HasSubstr("the machine has not restarted since the record was written"));
    bool bootStatusNamed = false;
    for (const Step &step : verdict.steps) {
        bootStatusNamed =
            bootStatusNamed ||
            step.text.contains(QStringLiteral("(0x0000) does not show that its watchdog"));
    }
    EXPECT_TRUE(bootStatusNamed);
}

} // namespace
