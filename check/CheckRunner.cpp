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
    : QObject(parent), factory_(std::move(checkFactory)), profile_(std::move(checkProfile)),
      record_(runRecord) {
    runTimeout_.setSingleShot(true);
    runTimeout_.setTimerType(Qt::PreciseTimer);
    connect(&runTimeout_, &QTimer::timeout, this, [this] {
        interrupt(QStringLiteral("time-out after %1 s").arg(secondsText(*plan_.runTimeoutSeconds)));
    });
}

CheckRunner::~CheckRunner() {
    for (const auto &lane : lanes_) {
        stopCheck(*lane);
    }
}

void CheckRunner::start(const Plan &runPlan) {
    plan_ = runPlan;
    running_ = true;
    record_.started = QDateTime::currentDateTime();
    runClock_.start();
    if (plan_.runTimeoutSeconds) {
        runTimeout_.start(milliseconds(*plan_.runTimeoutSeconds));
    }
    for (const int32_t card : plan_.cards) {
        auto lane = std::make_unique<Lane>();
        lane->card = card;
        lane->timeout.setSingleShot(true);
        lane->timeout.setTimerType(Qt::PreciseTimer);
        Lane *laneOf = lane.get();
        connect(&lane->timeout, &QTimer::timeout, this, [this, laneOf] { timedOut(*laneOf); });
        lanes_.push_back(std::move(lane));
    }
    // Each card starts from the event loop, so that finished() reaches whoever connects after
    // start(), and so that no card's first check runs before every card is set up.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto &lane : lanes_) {
                startNext(*lane);
            }
            finishIfDone();
        },
        Qt::QueuedConnection);
}

std::size_t CheckRunner::casesPerCard() const {
    return static_cast<std::size_t>(plan_.checks.size()) *
           static_cast<std::size_t>(std::max(plan_.repeat, 1));
}

void CheckRunner::startNext(Lane &lane) {
    if (!running_ || lane.check || lane.next >= casesPerCard()) {
        return;
    }
    const std::size_t index = lane.next++;
    const auto perPass = static_cast<std::size_t>(plan_.checks.size());
    const QString name = plan_.checks[static_cast<qsizetype>(index % perPass)];
    lane.current = CaseRecord{};
    lane.current.card = lane.card;
    lane.current.check = name;
    lane.current.repetition = plan_.repeat > 0 ? static_cast<int>(index / perPass) + 1 : 0;
    lane.current.started = QDateTime::currentDateTime();
    lane.clock.start();
    lane.check = factory_(name);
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
    // At once: the machine may go down before the event loop turns again.
    connect(lane.check.get(), &Check::resetAwaited, this,
            [this, laneOf](const QString &path) { emit resetAwaited(laneOf->current, path); });
    lane.timeout.start(milliseconds(profile_.timeoutOf(name)));
    try {
        lane.check->start(lane.card, profile_, lane.current);
    } catch (const std::exception &fault) {
        // A check lets no fault out; one that does is a fault of this program's.
        lane.current.outcome = Outcome::Fail;
        lane.current.reason =
            QStringLiteral("raised a fault: %1").arg(QString::fromUtf8(fault.what()));
        stopCheck(lane);
        untestable_ = true;
        endCase(lane);
    }
}

void CheckRunner::endCase(Lane &lane) {
    lane.timeout.stop();
    if (lane.check && lane.check->couldNotTest()) {
        untestable_ = true;
    }
    if (lane.check) {
        noteUnsafeEnd(lane, lane.check->unsafeEnd());
    }
    lane.check.reset();
    ++lane.generation;
    lane.current.seconds = static_cast<double>(lane.clock.nsecsElapsed()) / 1e9;
    record_.cases.push_back(std::move(lane.current));
    emit caseEnded(record_.cases.back());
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
    const double limit = profile_.timeoutOf(lane.current.check);
    lane.current.outcome = Outcome::Fail;
    lane.current.reason =
        QStringLiteral("did not end within its time-out of %1 s").arg(secondsText(limit));
    stopCheck(lane);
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
    QString raised;
    try {
        check->stop();
    } catch (const std::exception &fault) {
        untestable_ = true;
        raised =
            QStringLiteral("the safe end raised a fault: %1").arg(QString::fromUtf8(fault.what()));
        addStep(lane.current, raised);
    }
    if (check->couldNotTest()) {
        untestable_ = true;
    }
    QString problem = check->unsafeEnd();
    if (!raised.isEmpty()) {
        problem = problem.isEmpty() ? raised : problem + QStringLiteral("; ") + raised;
    }
    noteUnsafeEnd(lane, problem);
}

// A case whose end left something as the check had changed it fails saying so, and the run's
// record keeps it: a case the run was interrupted in is not recorded itself.
void CheckRunner::noteUnsafeEnd(Lane &lane, const QString &problem) {
    if (problem.isEmpty()) {
        return;
    }
    if (!lane.current.reason.contains(problem)) {
        lane.current.reason = lane.current.reason.isEmpty()
                                  ? problem
                                  : lane.current.reason + QStringLiteral("; ") + problem;
    }
    lane.current.outcome = Outcome::Fail;
    QString where = QStringLiteral("card %1 %2").arg(lane.card).arg(lane.current.check);
    if (lane.current.repetition > 0) {
        where += QStringLiteral(" #%1").arg(lane.current.repetition);
    }
    record_.unsafeEnds.append(QStringLiteral("%1: %2").arg(where, problem));
}

void CheckRunner::interrupt(const QString &why) {
    if (!running_) {
        return;
    }
    for (const auto &lane : lanes_) {
        stopCheck(*lane);
    }
    record_.interrupted = true;
    record_.interruption = why;
    finish();
}

void CheckRunner::finishIfDone() {
    if (!running_) {
        return;
    }
    for (const auto &lane : lanes_) {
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
    running_ = false;
    runTimeout_.stop();
    record_.seconds = static_cast<double>(runClock_.nsecsElapsed()) / 1e9;
    emit finished();
}
