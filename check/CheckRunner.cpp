#include "check/CheckRunner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

QString secondsText(double seconds) {
    return QString::number(seconds, 'g', 6);
}

int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000.0));
}

void addStep(CaseRecord &record, const QString &text) {
    record.steps.push_back({QDateTime::currentDateTime(), text});
}

} // namespace

CheckRunner::CheckRunner(CheckFactory checkFactory, Profile checkProfile, RunRecord &runRecord,
                         QObject *parent)
    : QObject(parent), factory(std::move(checkFactory)), profile(std::move(checkProfile)),
      record(runRecord) {
    runTimeout.setSingleShot(true);
    runTimeout.setTimerType(Qt::PreciseTimer);
    connect(&runTimeout, &QTimer::timeout, this, [this] {
        interrupt(QStringLiteral("time-out after %1 s").arg(secondsText(*plan.runTimeoutSeconds)));
    });
}

CheckRunner::~CheckRunner() {
    for (const auto &lane : lanes) {
        stopCheck(*lane);
    }
}

void CheckRunner::start(const Plan &runPlan) {
    plan = runPlan;
    running = true;
    record.started = QDateTime::currentDateTime();
    runClock.start();
    if (plan.runTimeoutSeconds) {
        runTimeout.start(milliseconds(*plan.runTimeoutSeconds));
    }
    for (const int32_t card : plan.cards) {
        auto lane = std::make_unique<Lane>();
        lane->card = card;
        lane->timeout.setSingleShot(true);
        lane->timeout.setTimerType(Qt::PreciseTimer);
        Lane *laneOf = lane.get();
        connect(&lane->timeout, &QTimer::timeout, this, [this, laneOf] { timedOut(*laneOf); });
        lanes.push_back(std::move(lane));
    }
    // Each card starts from the event loop, so that finished() reaches whoever connects after
    // start(), and so that no card's first check runs before every card is set up.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto &lane : lanes) {
                startNext(*lane);
            }
            finishIfDone();
        },
        Qt::QueuedConnection);
}

std::size_t CheckRunner::casesPerCard() const {
    return static_cast<std::size_t>(plan.checks.size()) *
           static_cast<std::size_t>(std::max(plan.repeat, 1));
}

void CheckRunner::startNext(Lane &lane) {
    if (!running || lane.check || lane.next >= casesPerCard()) {
        return;
    }
    const std::size_t index = lane.next++;
    const auto perPass = static_cast<std::size_t>(plan.checks.size());
    const QString name = plan.checks[static_cast<qsizetype>(index % perPass)];
    lane.current = CaseRecord{};
    lane.current.card = lane.card;
    lane.current.check = name;
    lane.current.repetition = plan.repeat > 0 ? static_cast<int>(index / perPass) + 1 : 0;
    lane.current.started = QDateTime::currentDateTime();
    lane.clock.start();
    lane.check = factory(name);
    if (!lane.check) {
        lane.current.outcome = Outcome::Skip;
        lane.current.reason = QStringLiteral("this wdg-check has no %1 check yet").arg(name);
        endCase(lane);
        return;
    }
    const unsigned generation = ++lane.generation;
    Lane *laneOf = &lane;
    // Queued: a check that ends within start() is taken from the event loop, not inside it.
    connect(
        lane.check.get(), &Check::finished, this,
        [this, laneOf, generation] {
            if (laneOf->check && laneOf->generation == generation) {
                endCase(*laneOf);
            }
        },
        Qt::QueuedConnection);
    lane.timeout.start(milliseconds(profile.timeoutOf(name)));
    try {
        lane.check->start(lane.card, profile, lane.current);
    } catch (const std::exception &fault) {
        // A check lets no fault out; one that does is a fault of this program's.
        stopCheck(lane);
        lane.current.outcome = Outcome::Fail;
        lane.current.reason =
            QStringLiteral("raised a fault: %1").arg(QString::fromUtf8(fault.what()));
        untestable = true;
        endCase(lane);
    }
}

void CheckRunner::endCase(Lane &lane) {
    lane.timeout.stop();
    if (lane.check && lane.check->couldNotTest()) {
        untestable = true;
    }
    lane.check.reset();
    ++lane.generation;
    lane.current.seconds = static_cast<double>(lane.clock.nsecsElapsed()) / 1e9;
    record.cases.push_back(std::move(lane.current));
    emit caseEnded(record.cases.back());
    // The next check starts from the event loop: a long sequence of quick checks lets signals
    // and the other cards in between.
    Lane *laneOf = &lane;
    QMetaObject::invokeMethod(
        this,
        [this, laneOf] {
            startNext(*laneOf);
            finishIfDone();
        },
        Qt::QueuedConnection);
}

void CheckRunner::timedOut(Lane &lane) {
    if (!lane.check) {
        return;
    }
    const double limit = profile.timeoutOf(lane.current.check);
    stopCheck(lane);
    lane.current.outcome = Outcome::Fail;
    lane.current.reason =
        QStringLiteral("did not end within its time-out of %1 s").arg(secondsText(limit));
    addStep(lane.current, QStringLiteral("stopped: time-out after %1 s").arg(secondsText(limit)));
    endCase(lane);
}

// The check's safe end; a fault in it is recorded, and the other cards' ends still run.
void CheckRunner::stopCheck(Lane &lane) {
    if (!lane.check) {
        return;
    }
    std::unique_ptr<Check> check = std::move(lane.check);
    ++lane.generation;
    lane.timeout.stop();
    try {
        check->stop();
    } catch (const std::exception &fault) {
        untestable = true;
        addStep(
            lane.current,
            QStringLiteral("the safe end raised a fault: %1").arg(QString::fromUtf8(fault.what())));
    }
    if (check->couldNotTest()) {
        untestable = true;
    }
}

void CheckRunner::interrupt(const QString &why) {
    if (!running) {
        return;
    }
    for (const auto &lane : lanes) {
        stopCheck(*lane);
    }
    record.interrupted = true;
    record.interruption = why;
    finish();
}

void CheckRunner::finishIfDone() {
    if (!running) {
        return;
    }
    for (const auto &lane : lanes) {
        if (lane->check) {
            return;
        }
        if (lane->next < casesPerCard()) {
            return;
        }
    }
    finish();
}

void CheckRunner::finish() {
    running = false;
    runTimeout.stop();
    record.seconds = static_cast<double>(runClock.nsecsElapsed()) / 1e9;
    emit finished();
}
