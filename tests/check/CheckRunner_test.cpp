// The runner of wdg-check with checks of the test's own: each card's checks one after another,
// the cards side by side, the time-outs of a check and of the run, repetitions, and the safe end
// of every running check when the run is interrupted. The event loop runs for real: the fake
// checks end on their own timers, so that the run's timing is the runner's.
#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gmock/gmock.h>

#include "check/CheckRunner.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// What a fake check does: end after `milliseconds` (never with a negative time) with `outcome`.
struct Behaviour {
    // Zero ends the check inside start() itself, before the runner gets control back; a positive
    // time ends it from the event loop; a negative one leaves it running until it is stopped.
    int milliseconds = 0;
    Outcome outcome = Outcome::Pass;
    bool raise = false;        // start() raises a fault
    bool couldNotTest = false; // ends saying it could not test
    // What its end (`unsafeEnd`) or its stop (`unsafeStop`) leaves changed; none when empty.
    const char *unsafeEnd = "";
    // Passed to markUnsafeEnd() by stop(), so it takes effect only when the runner stops the
    // check, by a time-out or an interruption, and not when the check ends by itself.
    const char *unsafeStop = "";
};

// What the fake checks did, in order, with the run's clock in milliseconds.
struct Event {
    std::string what; // "start", "end", "stop"
    int32_t card;
    std::string check;
    // Read from the clock that run() starts just before the runner, so the times of different
    // cards can be compared.
    qint64 ms;
};

// A check whose timing and result are set by its Behaviour. It writes to a log and reads a clock
// that belong to the fixture, so both must outlive it; the case record it is given must stay valid
// until it has ended or been stopped.
class FakeCheck : public Check {
public:
    FakeCheck(QString checkName, Behaviour checkBehaviour, std::vector<Event> &eventLog,
              const QElapsedTimer &runClock)
        : name_(std::move(checkName)), behaviour_(checkBehaviour), log_(eventLog),
          clock_(runClock) {
        timer_.setSingleShot(true);
        // Qt's default coarse timers may be off by about 5 %, so a 1000 ms check could end near
        // 950 ms and miss the lower bounds the tests set.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { end(); });
    }

    void start(int32_t checkCard, const Profile & /*profile*/, CaseRecord &caseRecord) override {
        // The card is stored before the first note(), which writes it into the log; otherwise the
        // start would be logged for card -1.
        card_ = checkCard;
        record_ = &caseRecord;
        note("start");
        // Raised after the start was logged and before the timer runs, so the log shows the
        // attempt and no end can follow it later.
        if (behaviour_.raise) {
            throw std::runtime_error("boom");
        }
        if (behaviour_.milliseconds == 0) {
            // finished() is emitted here while start() is still on the stack, so the runner has to
            // cope with a check that ends before its start() returns.
            end();
        } else if (behaviour_.milliseconds > 0) {
            timer_.start(behaviour_.milliseconds);
        }
    }

    void stop() override {
        // With the timer stopped, end() can no longer run, so a stopped check emits no finished()
        // and leaves its outcome unset. The runner has to record or drop the case by itself.
        timer_.stop();
        note("stop");
        if (*behaviour_.unsafeStop) {
            markUnsafeEnd(QString::fromLatin1(behaviour_.unsafeStop));
        }
    }

private:
    void end() {
        // The end is logged and the record filled in before finished() is emitted, because the
        // runner may read the record or start the card's next check from within that signal.
        // Logging later could put the next "start" ahead of this "end".
        note("end");
        record_->outcome = behaviour_.outcome;
        record_->reason = behaviour_.outcome == Outcome::Pass ? QString() : QStringLiteral("fake");
        if (behaviour_.couldNotTest) {
            markCouldNotTest();
        }
        if (*behaviour_.unsafeEnd) {
            markUnsafeEnd(QString::fromLatin1(behaviour_.unsafeEnd));
        }
        emit finished();
    }

    void note(const char *what) {
        log_.push_back({what, card_, name_.toStdString(), clock_.elapsed()});
    }

    QString name_;
    Behaviour behaviour_;
    std::vector<Event> &log_;
    const QElapsedTimer &clock_;
    QTimer timer_;
    int32_t card_ = -1;
    CaseRecord *record_ = nullptr;
};

// Tests fill in `checks`, and `profile` where a time-out matters, before they call run().
// Afterwards they read the record, the event log and the values run() noted down.
class CheckRunnerTest : public testing::Test {
protected:
    // The checks the runner may make; one left out is one this build does not have.
    std::map<QString, Behaviour> checks;
    Profile profile;
    RunRecord record;
    std::vector<Event> events;
    QElapsedTimer clock;
    int finishedCount = 0;

    // Runs `plan` to its end (at most `limitMs`), returns how long it took in milliseconds.
    qint64 run(const CheckRunner::Plan &plan, int limitMs = 10000,
               const std::function<void(CheckRunner &)> &during = {}) {
        CheckRunner runner(
            [this](const QString &name) -> std::unique_ptr<Check> {
                // A name missing from the map gives a null check, which is how a test plays a
                // build without that check.
                const auto found = checks.find(name);
                if (found == checks.end()) {
                    return nullptr;
                }
                return std::make_unique<FakeCheck>(name, found->second, events, clock);
            },
            profile, record);
        QEventLoop loop;
        QObject::connect(&runner, &CheckRunner::finished, &loop, [&] {
            ++finishedCount;
            // Counted at the moment of the signal and not after the loop, so a check stopped only
            // after the runner had announced its end would be missing from the count.
            stopsBeforeFinished = static_cast<std::size_t>(
                std::count_if(events.begin(), events.end(),
                              [](const Event &event) { return event.what == "stop"; }));
            loop.quit();
        });
        QTimer limit;
        limit.setSingleShot(true);
        // A runner that never finishes would block the loop for good; this turns it into a test
        // failure that names the limit.
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
            ADD_FAILURE() << "the run did not end within " << limitMs << " ms";
            loop.quit();
        });
        limit.start(limitMs);
        // Must precede the runner's start, since checks may start inside it and log their time
        // from this clock.
        clock.start();
        runner.start(plan);
        // Called once the run has started but before the loop turns, so a timer set up in here has
        // to belong to the caller to live long enough to fire.
        if (during) {
            during(runner);
        }
        // A quit() issued before exec() has no effect, so the runner must emit finished() from the
        // event loop and not inside start(), even when it has nothing to do. Otherwise this would
        // wait until the limit.
        loop.exec();
        // Fetched here because the runner is local and gone when run() returns.
        untestable = runner.couldNotTest();
        return clock.elapsed();
    }

    std::vector<std::string> eventsOf(int32_t card) const {
        std::vector<std::string> seen;
        for (const Event &event : events) {
            if (event.card == card) {
                seen.push_back(event.what + " " + event.check);
            }
        }
        return seen;
    }

    bool untestable = false;
    // The safe ends done by the time the run said it had finished.
    std::size_t stopsBeforeFinished = 0;
};

// By default the plan is not repeated, and it never has a time-out for the whole run; a test that
// needs one sets it on the returned plan.
CheckRunner::Plan planOf(std::vector<int32_t> cards, QStringList names, int repeat = 0) {
    return {std::move(cards), std::move(names), repeat, std::nullopt};
}

TEST_F(CheckRunnerTest, EightCardsTakeAboutTheTimeOfOne) {
    checks[QStringLiteral("timing")] = {1000};
    const qint64 elapsed = run(planOf({0, 1, 2, 3, 4, 5, 6, 7}, {QStringLiteral("timing")}));
    // One after another they would take 8 s.
    EXPECT_GE(elapsed, 1000);
    // Leaves 500 ms of slack for a busy machine, while even two cards run in turn would already
    // take 2000 ms.
    EXPECT_LT(elapsed, 1500);
    ASSERT_EQ(record.cases.size(), 8u);
    std::vector<int32_t> cards;
    for (const CaseRecord &ended : record.cases) {
        EXPECT_EQ(ended.outcome, Outcome::Pass);
        EXPECT_EQ(ended.check, QStringLiteral("timing"));
        EXPECT_GE(ended.seconds, 1.0);
        EXPECT_LT(ended.seconds, 1.4);
        cards.push_back(ended.card);
    }
    // Cards running side by side may end in any order, so only the set of cards is compared.
    std::sort(cards.begin(), cards.end());
    EXPECT_THAT(cards, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_EQ(finishedCount, 1);
    EXPECT_FALSE(record.interrupted);
    EXPECT_GE(record.seconds, 1.0);
}

TEST_F(CheckRunnerTest, ACardsChecksRunOneAfterAnotherInThePlansOrder) {
    checks[QStringLiteral("identity")] = {0};
    checks[QStringLiteral("timing")] = {60};
    checks[QStringLiteral("event")] = {30, Outcome::Fail};
    run(planOf({0, 1},
               {QStringLiteral("identity"), QStringLiteral("timing"), QStringLiteral("event")}));
    for (const int32_t card : {0, 1}) {
        EXPECT_THAT(eventsOf(card), ElementsAre("start identity", "end identity", "start timing",
                                                "end timing", "start event", "end event"))
            << "card " << card;
    }
    // Both cards' timing checks ran at once.
    std::vector<qint64> timingStarts;
    for (const Event &event : events) {
        if (event.what == "start" && event.check == "timing") {
            timingStarts.push_back(event.ms);
        }
    }
    ASSERT_EQ(timingStarts.size(), 2u);
    // A timing check takes 60 ms, so cards run one after another would start theirs at least that
    // far apart. A gap under 30 ms is only possible when they overlap.
    EXPECT_LT(std::abs(timingStarts[0] - timingStarts[1]), 30);
    ASSERT_EQ(record.cases.size(), 6u);
    for (const CaseRecord &ended : record.cases) {
        EXPECT_EQ(ended.outcome,
                  ended.check == QStringLiteral("event") ? Outcome::Fail : Outcome::Pass);
        // Zero marks a run without repetition; numbering from 1 is kept for repeated plans.
        EXPECT_EQ(ended.repetition, 0);
        EXPECT_TRUE(ended.started.isValid());
    }
}

TEST_F(CheckRunnerTest, RepeatedRunsNumberTheirCasesFromOne) {
    checks[QStringLiteral("identity")] = {0};
    checks[QStringLiteral("status")] = {5};
    run(planOf({3}, {QStringLiteral("identity"), QStringLiteral("status")}, 3));
    std::vector<std::string> cases;
    for (const CaseRecord &ended : record.cases) {
        EXPECT_EQ(ended.card, 3);
        cases.push_back(ended.check.toStdString() + "#" + std::to_string(ended.repetition));
    }
    // The whole list is gone through before it starts again, so identity and status alternate,
    // giving 3 x 2 = 6 cases, rather than identity running three times in a row.
    EXPECT_THAT(cases, ElementsAre("identity#1", "status#1", "identity#2", "status#2", "identity#3",
                                   "status#3"));
}

TEST_F(CheckRunnerTest, ACheckPastItsTimeOutIsStoppedAndFailsAndTheNextOneRuns) {
    // Never ends by itself, so only the 0.2 s time-out from the profile can get the run past it to
    // the event check.
    checks[QStringLiteral("timing")] = {-1};
    checks[QStringLiteral("event")] = {10};
    profile.timing.timeoutSeconds = 0.2;
    const qint64 elapsed = run(planOf({0}, {QStringLiteral("timing"), QStringLiteral("event")}));
    // The log has "stop timing" but no "end timing": the runner itself closed the case, and it
    // started the next check only after the stop.
    EXPECT_THAT(eventsOf(0),
                ElementsAre("start timing", "stop timing", "start event", "end event"));
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 600);
    ASSERT_EQ(record.cases.size(), 2u);
    EXPECT_EQ(record.cases[0].outcome, Outcome::Fail);
    EXPECT_EQ(record.cases[0].reason, QStringLiteral("did not end within its time-out of 0.2 s"));
    EXPECT_EQ(record.cases[1].outcome, Outcome::Pass);
    // A check's own time-out is a failed case and no interruption; only the time-out of the run or
    // an outside request sets this flag.
    EXPECT_FALSE(record.interrupted);
}

TEST_F(CheckRunnerTest, TheRunsTimeOutStopsEveryRunningCheckAndKeepsWhatEnded) {
    checks[QStringLiteral("identity")] = {0};
    checks[QStringLiteral("timing")] = {-1};
    CheckRunner::Plan plan = planOf({0, 1}, {QStringLiteral("identity"), QStringLiteral("timing")});
    // Shorter than the timing check's own time-out in the untouched profile. Were it longer, the
    // check would be recorded as a failed case and the run would not be cut off.
    plan.runTimeoutSeconds = 0.3;
    const qint64 elapsed = run(plan);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 700);
    for (const int32_t card : {0, 1}) {
        EXPECT_THAT(eventsOf(card),
                    ElementsAre("start identity", "end identity", "start timing", "stop timing"));
    }
    EXPECT_TRUE(record.interrupted);
    EXPECT_EQ(record.interruption, QStringLiteral("time-out after 0.3 s"));
    // One stop for the timing check of each of the two cards, both done before the runner
    // announced its end.
    EXPECT_EQ(stopsBeforeFinished, 2u);
    // The cases that ended, not the ones that were stopped.
    ASSERT_EQ(record.cases.size(), 2u);
    EXPECT_EQ(record.cases[0].check, QStringLiteral("identity"));
    EXPECT_EQ(record.cases[1].check, QStringLiteral("identity"));
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(CheckRunnerTest, AnInterruptionIsTheSafeEndOfEveryRunningCheckAtOnce) {
    checks[QStringLiteral("timing")] = {1000};
    checks[QStringLiteral("event")] = {1000};
    // Lives outside the callback because the callback returns before the event loop runs; a timer
    // local to it would be destroyed without firing.
    QTimer signal;
    signal.setSingleShot(true);
    const qint64 elapsed =
        run(planOf({0, 1, 2, 3, 4, 5, 6, 7}, {QStringLiteral("timing"), QStringLiteral("event")}),
            10000, [&signal](CheckRunner &runner) {
                // The runner is the connection's context object, so the connection goes away with
                // it and the lambda cannot reach a destroyed runner.
                QObject::connect(&signal, &QTimer::timeout, &runner,
                                 [&runner] { runner.interrupt(QStringLiteral("SIGTERM")); });
                signal.start(100);
            });
    EXPECT_LT(elapsed, 500);
    for (int32_t card = 0; card < 8; ++card) {
        // The interruption at 100 ms falls well within the 1000 ms of the first check. The planned
        // event check must not start afterwards, although its card has become free.
        EXPECT_THAT(eventsOf(card), ElementsAre("start timing", "stop timing")) << card;
    }
    EXPECT_TRUE(record.cases.empty());
    EXPECT_TRUE(record.interrupted);
    EXPECT_EQ(record.interruption, QStringLiteral("SIGTERM"));
    EXPECT_TRUE(record.unsafeEnds.isEmpty());
    EXPECT_EQ(stopsBeforeFinished, 8u);
    EXPECT_EQ(finishedCount, 1);
}

// A safe end that could not put everything back is never told as one: the run's record keeps
// it (the case an interruption stopped is not recorded), and a case that ended so fails saying it.
TEST_F(CheckRunnerTest, AnInterruptionKeepsWhatTheSafeEndsCouldNotPutBack) {
    checks[QStringLiteral("identity")] = {0};
    // Runs until stopped and then reports that its stop left something changed, so the text can
    // only reach the record through the interruption.
    checks[QStringLiteral("timing")] = {
        -1, Outcome::Pass, false, false, "", "the watchdog may still be armed: refused"};
    QTimer signal;
    signal.setSingleShot(true);
    run(planOf({0, 1}, {QStringLiteral("identity"), QStringLiteral("timing")}, 2), 10000,
        [&signal](CheckRunner &runner) {
            QObject::connect(&signal, &QTimer::timeout, &runner,
                             [&runner] { runner.interrupt(QStringLiteral("SIGTERM")); });
            signal.start(100);
        });
    EXPECT_TRUE(record.interrupted);
    // The entries name the card, the check and, as this plan is repeated, the repetition "#1".
    // Their order is left open because the cards run side by side.
    EXPECT_THAT(record.unsafeEnds,
                testing::UnorderedElementsAre(
                    QStringLiteral("card 0 timing #1: the watchdog may still be armed: refused"),
                    QStringLiteral("card 1 timing #1: the watchdog may still be armed: refused")));
    // Only the first repetition's identity check of each card had ended; the timing check held up
    // both cards, so the second repetition never began.
    ASSERT_EQ(record.cases.size(), 2u);
    for (const CaseRecord &ended : record.cases) {
        EXPECT_EQ(ended.check, QStringLiteral("identity"));
        EXPECT_EQ(ended.outcome, Outcome::Pass);
    }
}

TEST_F(CheckRunnerTest, ACaseWhoseEndLeftSomethingChangedFailsSayingWhat) {
    // Covers three ends: a check stopped by its time-out, whose reason is joined to what the stop
    // left behind with "; "; one that ended as passed but left something changed, which becomes a
    // failure with that as its whole reason; and an ordinary failure, which keeps its reason and
    // adds nothing to the unsafe ends.
    checks[QStringLiteral("timing")] = {
        -1, Outcome::Pass, false, false, "", "the watchdog may still be armed: refused"};
    checks[QStringLiteral("outputs")] = {10, Outcome::Pass, false, false,
                                         "the outputs could not be put back"};
    checks[QStringLiteral("event")] = {10, Outcome::Fail};
    profile.timing.timeoutSeconds = 0.2;
    run(planOf({0},
               {QStringLiteral("timing"), QStringLiteral("outputs"), QStringLiteral("event")}));
    ASSERT_EQ(record.cases.size(), 3u);
    EXPECT_EQ(record.cases[0].outcome, Outcome::Fail);
    EXPECT_EQ(record.cases[0].reason,
              QStringLiteral("did not end within its time-out of 0.2 s; the watchdog may still be "
                             "armed: refused"));
    EXPECT_EQ(record.cases[1].outcome, Outcome::Fail);
    EXPECT_EQ(record.cases[1].reason, QStringLiteral("the outputs could not be put back"));
    EXPECT_EQ(record.cases[2].reason, QStringLiteral("fake"));
    // The plan is not repeated, so the entries carry no "#1". With a single card their order is
    // fixed, unlike in the interrupted run above.
    EXPECT_THAT(
        record.unsafeEnds,
        ElementsAre(QStringLiteral("card 0 timing: the watchdog may still be armed: refused"),
                    QStringLiteral("card 0 outputs: the outputs could not be put back")));
    EXPECT_FALSE(record.interrupted);
}

TEST_F(CheckRunnerTest, ACheckThisBuildLacksIsSkippedSayingSo) {
    checks[QStringLiteral("identity")] = {0};
    run(planOf({0}, {QStringLiteral("identity"), QStringLiteral("pwm")}));
    ASSERT_EQ(record.cases.size(), 2u);
    EXPECT_EQ(record.cases[1].check, QStringLiteral("pwm"));
    EXPECT_EQ(record.cases[1].outcome, Outcome::Skip);
    EXPECT_EQ(record.cases[1].reason, QStringLiteral("this wdg-check has no pwm check yet"));
    // A check the build lacks is a plain skip and does not make the run untestable, in contrast to
    // a check that skips because it could not test.
    EXPECT_FALSE(untestable);
}

TEST_F(CheckRunnerTest, AFaultOutOfACheckFailsItAndTheRunGoesOnButCannotVouch) {
    checks[QStringLiteral("status")] = {0, Outcome::Pass, true};
    checks[QStringLiteral("analog")] = {0};
    run(planOf({0}, {QStringLiteral("status"), QStringLiteral("analog")}));
    // The runner stops a check even when its start() raised, so that whatever was begun before the
    // fault is ended before the next check starts.
    EXPECT_THAT(eventsOf(0),
                ElementsAre("start status", "stop status", "start analog", "end analog"));
    ASSERT_EQ(record.cases.size(), 2u);
    EXPECT_EQ(record.cases[0].outcome, Outcome::Fail);
    EXPECT_EQ(record.cases[0].reason, QStringLiteral("raised a fault: boom"));
    EXPECT_EQ(record.cases[1].outcome, Outcome::Pass);
    // The later pass does not clear this: one raised fault marks the whole run, on top of the
    // failed case.
    EXPECT_TRUE(untestable);
}

TEST_F(CheckRunnerTest, ACheckThatCouldNotTestMakesTheRunUntestable) {
    // The outcome alone would look like any other skip; the separate could-not-test mark is what
    // has to reach the runner's answer.
    checks[QStringLiteral("status")] = {5, Outcome::Skip, false, true};
    run(planOf({0}, {QStringLiteral("status")}));
    ASSERT_EQ(record.cases.size(), 1u);
    EXPECT_EQ(record.cases[0].outcome, Outcome::Skip);
    EXPECT_TRUE(untestable);
}

TEST_F(CheckRunnerTest, AnEmptyPlanEndsAtOnce) {
    // Without cards there is nothing to start, yet finished() must still come exactly once. The
    // short limit tells a prompt end from one forced by the 10 s guard in run().
    const qint64 elapsed = run(planOf({}, {QStringLiteral("identity")}));
    EXPECT_LT(elapsed, 100);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(record.cases.empty());
    EXPECT_FALSE(record.interrupted);
}

} // namespace
