// Runs the chosen checks on the chosen cards: every card its own sequence of checks, one after
// another, and all cards side by side, so that N cards take about the time of one. Each check
// has its time-out; the whole run may have one too. What ends goes into the run's record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "check/Check.h"
#include "check/Profile.h"
#include "check/RunRecord.h"

class CheckRunner : public QObject {
    Q_OBJECT

public:
    // The check of that name, or nullptr where this build has none (its cases are skipped).
    using CheckFactory = std::function<std::unique_ptr<Check>(const QString &name)>;

    struct Plan {
        std::vector<int32_t> cards;
        QStringList checks;
        // 0: one pass, its cases numbered 0; N: N passes numbered 1 to N.
        int repeat = 0;
        // The whole run's time-out; none when empty.
        std::optional<double> runTimeoutSeconds;
    };

    CheckRunner(CheckFactory factory, Profile profile, RunRecord &record,
                QObject *parent = nullptr);
    // Stops whatever still runs, as interrupt() does.
    ~CheckRunner() override;
    CheckRunner(const CheckRunner &) = delete;
    CheckRunner &operator=(const CheckRunner &) = delete;

    // Starts the run; finished() follows on the event loop, also for an empty plan.
    void start(const Plan &plan);
    // Ends the run at once: every running check's safe end, then the record marked interrupted
    // with `why` ("SIGTERM", ...), listing the cases that had ended, and finished(). Nothing
    // once the run has finished.
    void interrupt(const QString &why);

    bool isRunning() const { return running_; }
    // A check could not test its card (busy, missing, no permission, a fault of the runner's).
    bool couldNotTest() const { return untestable_; }

signals:
    // A case has ended and is in the record.
    void caseEnded(const CaseRecord &record);
    // The running case `running` let a watchdog that resets the machine run out (its record at
    // `recordPath`): the run may end with the machine, before its cases do.
    void resetAwaited(const CaseRecord &running, const QString &recordPath);
    void finished();

private:
    // One card's sequence.
    struct Lane {
        int32_t card = 0;
        std::size_t next = 0; // the next case in the sequence: repetition by repetition
        std::unique_ptr<Check> check;
        CaseRecord current;
        QElapsedTimer clock;
        QTimer timeout;
        unsigned generation = 0; // tells a finished() of the running case from an older one's
    };

    std::size_t casesPerCard() const;
    void startNext(Lane &lane);
    void endCase(Lane &lane);
    void timedOut(Lane &lane);
    void stopCheck(Lane &lane);
    void noteUnsafeEnd(Lane &lane, const QString &problem);
    void finishIfDone();
    void finish();

    CheckFactory factory_;
    Profile profile_;
    RunRecord &record_;
    Plan plan_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    QTimer runTimeout_;
    QElapsedTimer runClock_;
    bool running_ = false;
    bool untestable_ = false;
};
