/*
 * Runs a timing test on a card, lets the watchdog run out and turns what the test signalled into a
 * verdict. mayLetTimeOut() takes the limits and decides whether the time-out may happen, then
 * startTest() connects the record and starts the test. TimingRecord gathers pets, refusals and the
 * time-out from signals; at the end judgeEnd() measures them, disarms the card and passes or fails
 * the case. Where the time-out is to reset the machine, recordReset() writes a record to disk at
 * the last pet, since the verdict must then be drawn after the boot.
 */
#include "check/TimingCheck.h"

#include <algorithm>
#include <tuple>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "check/IdentityCheck.h"
#include "check/ResetRun.h"
#include "check/RunOutput.h"
#include "json_text.h"
#include "procedures/CardCall.h"
#include "procedures/LibraryExtra.h"
#include "tervex.h"

namespace {

// A card file is a small file; anything larger is not one the library would read.
constexpr qint64 kCardFileMaxBytes = qint64{1024} * 1024;

// Divides as double, so fractions survive: 1010 ms gives 1.01 s.
double seconds(qint64 milliseconds) {
    return static_cast<double>(milliseconds) / 1000.0;
}

// The word endReason() puts into its sentence for a test that was broken off; the other ends have
// their own texts there.
QString endName(TimingTest::End why) {
    switch (why) {
    case TimingTest::End::Cancelled:
        return QStringLiteral("cancelled");
    case TimingTest::End::Restarted:
        return QStringLiteral("restarted");
    case TimingTest::End::Stopped:
        return QStringLiteral("stopped");
    default:
        return QStringLiteral("ended");
    }
}

} // namespace

const QString kResetRefusedText =
    QStringLiteral("the card's time-out resets this machine; give --allow-reset to run it");

// Only a false from cardTimeoutResets() counts as not resetting. A true answer with a bad status
// still counts as resetting, but the step names the refusal.
ResetAnswer timeoutResets(int32_t card) {
    uint32_t status = TERVEX_OK;
    if (!cardTimeoutResets(card, status)) {
        return {false, QStringLiteral("the card's time-out does not reset the machine")};
    }
    if (status != TERVEX_OK) {
        return {true, QStringLiteral("TervexCard_TimeoutResets: %1: counted as resetting")
                          .arg(refusalText(status, "TervexCard_TimeoutResets"))};
    }
    return {true, QStringLiteral("the card's time-out resets the machine, or the card library "
                                 "cannot say that it does not")};
}

// A relative XDG_STATE_HOME is treated like an unset one, so the path doesn't depend on the
// working directory a later run is started from. Without the variable, card 2 gets
// ~/.local/state/wdg-check/reset-run-card2.jsonl.
QString resetRecordPath(int32_t card) {
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QStringLiteral("%1/wdg-check/reset-run-card%2.jsonl").arg(folder).arg(card);
}

// Whatever keeps the card file from being read or understood answers false, and the card is then
// judged by the ordinary late limit in timeoutWindow().
bool isLinuxCard(int32_t card) {
    const QByteArray path = qgetenv("TERVEX_SIM_CONFIG");
    if (path.isEmpty() || card < 0) {
        return false;
    }
    QFile file(QFile::decodeName(path));
    // A regular file only: reading a FIFO the library has read already would wait for ever.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The read is bounded at one byte over the limit, however large the file is.
    const QByteArray text = file.read(kCardFileMaxBytes + 1);
    tervex::JsonError error;
    const auto document = tervex::readJsonText(
        std::string_view(text.constData(), static_cast<size_t>(text.size())), error);
    if (!document || !document->value.is_object() || !document->value.contains("cards")) {
        return false;
    }
    // The tests below run left to right: the array and its bound are checked before an element is
    // touched. With two cards, index 2 stops at the size test.
    const auto &cards = document->value["cards"];
    const auto index = static_cast<std::size_t>(card);
    return cards.is_array() && index < cards.size() && cards[index].is_object() &&
           cards[index].contains("linux");
}

// Gives a step in both cases; an empty problem means that the watchdog is known to be disarmed.
// judgeEnd() fails the case on a problem and marks the end unsafe.
Disarmed disarmAfterTimeOut(int32_t card) {
    const uint32_t status = cardCall("WDG_Stop", WDG_Stop, card);
    // Disarmed now, or already: after a real time-out a card may have let its watchdog go.
    if (status == TERVEX_OK || status == TERVEX_NOT_RUNNING) {
        return {QStringLiteral("WDG_Stop after the time-out: %1")
                    .arg(status == TERVEX_OK ? QStringLiteral("0, disarmed")
                                             : refusalText(status, "WDG_Stop")),
                {}};
    }
    const QString refusal = refusalText(status, "WDG_Stop");
    return {QStringLiteral("WDG_Stop after the time-out: %1").arg(refusal),
            QStringLiteral("the watchdog may still be armed after the time-out: WDG_Stop "
                           "refused: %1")
                .arg(refusal)};
}

// The handlers hold this record by pointer and stay connected as long as `test` exists, so the
// record must not be moved or destroyed while the test can still signal. Call it before the test
// starts, or the first signals are lost.
void TimingRecord::follow(TimingTest &test, int32_t card,
                          std::function<void(TimingTest::End)> ended) {
    // Only the test this record is for: the check starts one test, on its card.
    const auto ours = [card](int32_t told) {
        return told == card;
    };
    // Once true it stays true; measurements() gives nothing without it.
    QObject::connect(&test, &TimingTest::started, &test,
                     [this, ours](int32_t told) { hasStarted_ = hasStarted_ || ours(told); });
    QObject::connect(&test, &TimingTest::refused, &test,
                     [this, ours](int32_t told, const QString &call, uint32_t status) {
                         if (!ours(told)) {
                             return;
                         }
                         // The Latin-1 copy of the name is a temporary that lives to the end of
                         // this statement, long enough for refusalText() to read it.
                         const QString text =
                             QStringLiteral("%1 refused: %2")
                                 .arg(call, refusalText(status, call.toLatin1().constData()));
                         // Kept apart from the other refusals, so that refusal() still gives what
                         // went wrong first and stopProblem() can name the stop.
                         if (call == QLatin1String("WDG_Stop")) {
                             stopRefusal_ = text;
                         } else {
                             refusals_.append(text);
                         }
                     });
    QObject::connect(&test, &TimingTest::petted, &test,
                     [this, ours](int32_t told, uint32_t /*pet*/, qint64 atMs) {
                         if (ours(told)) {
                             petTimes_.push_back(atMs);
                         }
                     });
    // A refused pet adds no time to petTimes_, so it lowers pets_accepted and leaves lastPetMs()
    // at the last accepted one.
    QObject::connect(&test, &TimingTest::petRefused, &test,
                     [this, ours](int32_t told, uint32_t pet, uint32_t status, qint64 /*atMs*/) {
                         if (ours(told)) {
                             refusals_.append(QStringLiteral("pet %1 of %2 refused: %3")
                                                  .arg(pet)
                                                  .arg(TimingTest::kPetsPerTest)
                                                  .arg(refusalText(status, "WDG_Pet")));
                         }
                     });
    QObject::connect(&test, &TimingTest::timedOut, &test, [this, ours](int32_t told, qint64 atMs) {
        if (ours(told)) {
            timeOut_ = atMs;
        }
    });
    // Sets the same time as an ordinary time-out, so judgeEnd() disarms the card after an early
    // one too.
    QObject::connect(&test, &TimingTest::timedOutEarly, &test,
                     [this, ours](int32_t told, qint64 atMs) {
                         if (ours(told)) {
                             timeOut_ = atMs;
                             early_ = true;
                         }
                     });
    QObject::connect(&test, &TimingTest::ended, &test,
                     [ours, ended = std::move(ended)](int32_t told, TimingTest::End why) {
                         if (ours(told)) {
                             ended(why);
                         }
                     });
}

// The early side is a percentage of the period, the late side a number of seconds added to it. A 4
// s period with 10 percent early and 1.5 s late gives 3.6 to 5.5 s. Judging a live test and
// writing a reset record both use this window.
std::pair<double, double> TimingRecord::timeoutWindow(const TimingLimits &limits, bool linuxCard) {
    const double period = seconds(TimingTest::kArmedPeriodMs);
    return {period * (1.0 - limits.timeoutEarlyPercent / 100.0),
            period + (linuxCard ? limits.timeoutLateSecondsLinux : limits.timeoutLateSeconds)};
}

std::vector<Measurement> TimingRecord::measurements(const TimingLimits &limits,
                                                    bool linuxCard) const {
    std::vector<Measurement> measured;
    if (!hasStarted_) {
        return measured;
    }
    // Lower and upper limit are the same number: one pet too few is already outside.
    const auto pets = static_cast<double>(TimingTest::kPetsPerTest);
    measured.push_back(judged(QStringLiteral("pets_accepted"),
                              static_cast<double>(petTimes_.size()), {}, pets, pets));
    // Times count from the start, so the first one is itself a spacing. Pets at 1000, 2010 and
    // 2990 ms have spacings of 1000, 1010 and 980 ms: the longest is 1.01 s, the shortest 0.98 s.
    if (!petTimes_.empty()) {
        qint64 longest = petTimes_.front();
        qint64 shortest = petTimes_.front();
        for (std::size_t pet = 1; pet < petTimes_.size(); ++pet) {
            const qint64 spacing = petTimes_[pet] - petTimes_[pet - 1];
            longest = std::max(longest, spacing);
            shortest = std::min(shortest, spacing);
        }
        // Both extremes are held against the same pair of limits, which covers every spacing
        // between them.
        for (const auto &[name, value] : {std::pair{QStringLiteral("pet_spacing_max"), longest},
                                          std::pair{QStringLiteral("pet_spacing_min"), shortest}}) {
            measured.push_back(judged(name, seconds(value), QStringLiteral("s"),
                                      limits.petSpacingMin, limits.petSpacingMax));
        }
    }
    // A last pet at 5000 ms and a time-out at 9100 ms give 4.1 s. Without any accepted pet the
    // time counts from the start.
    if (timeOut_) {
        const auto [low, high] = timeoutWindow(limits, linuxCard);
        measured.push_back(judged(QStringLiteral("timeout_after_last_pet"),
                                  seconds(*timeOut_ - lastPetMs()), QStringLiteral("s"), low,
                                  high));
    }
    return measured;
}

// An empty text means that the end itself adds no reason; judgeEnd() then looks at the disarming
// and at the check's own problem.
QString TimingRecord::endReason(TimingTest::End why) const {
    switch (why) {
    case TimingTest::End::TimedOut:
        return {};
    case TimingTest::End::TimedOutEarly:
        return QStringLiteral("the watchdog timed out while petting, after %1 of %2 pets")
            .arg(pets())
            .arg(TimingTest::kPetsPerTest);
    case TimingTest::End::StopFailed: {
        // What ended the test, then the stop that did not succeed (a stop that raised is told
        // by its fault).
        QStringList parts = refusals_;
        parts << stopProblem();
        return parts.join(QStringLiteral("; "));
    }
    // The first refusal is the one given, as later ones may follow from it.
    case TimingTest::End::ReadFailed:
    case TimingTest::End::PetFailed:
        return refusal();
    case TimingTest::End::Fault:
        // The fault itself is the check's reason.
        return {};
    case TimingTest::End::Cancelled:
    case TimingTest::End::Restarted:
    case TimingTest::End::Stopped:
        break;
    }
    return QStringLiteral("the timing test was %1 before the time-out").arg(endName(why));
}

QString TimingRecord::stopProblem() const {
    return QStringLiteral("the watchdog may still be armed: %1")
        .arg(stopRefusal_.isEmpty() ? QStringLiteral("WDG_Stop raised a fault") : stopRefusal_);
}

// `checkName` is kept as a pointer, not copied, so it must outlive the check; a string literal
// does.
TimingTestCheck::TimingTestCheck(const char *checkName, bool allowReset, QObject *parent)
    : ProcedureCheck(parent), test(cardLogs(), stepRunner(), this), checkName_(checkName),
      resetAllowed_(allowReset) {}

// Needs begin() first, because it asks for card(). It also fills limits and linuxCard, which
// judgeEnd() and recordReset() rely on, so it must return true before startTest() is called.
bool TimingTestCheck::mayLetTimeOut(const Profile &profile) {
    limits = profile.timing;
    linuxCard = isLinuxCard(card());
    const ResetAnswer reset = timeoutResets(card());
    // Logged before the decision, so that a skipped case also shows what the card library said.
    addStep(reset.how);
    if (reset.resets && !resetAllowed_) {
        skip(kResetRefusedText);
        return false;
    }
    resets_ = reset.resets;
    return true;
}

// Connects everything before the test starts, since arming and its refusals can be told during the
// start itself.
void TimingTestCheck::startTest() {
    if (resets_) {
        // After the last pet only the wait for the time-out is left, so this is the moment to
        // write the record.
        connect(&test, &TimingTest::petted, this, [this](int32_t, uint32_t pet) {
            if (pet == TimingTest::kPetsPerTest) {
                recordReset();
            }
        });
    }
    told.follow(test, card(), [this](TimingTest::End why) {
        // Also where the check's own end or stop asked for the stop: the case may be gone then.
        if (why == TimingTest::End::StopFailed) {
            markUnsafeEnd(told.stopProblem());
        }
        // The end of a stopped check puts nothing more into its case.
        if (!hasEnded()) {
            testEnded(why);
        }
    });
    runStep([this] { test.start(card()); });
    // An end told during the step may have closed the case already; hasEnded() keeps a second
    // verdict out.
    if (!hasEnded() && !test.isRunning()) {
        // An arming call was refused: nothing was armed.
        fail(told.refusal());
    }
}

// Measurements go in first, so a failed case holds them too. Reasons then add up: an early
// time-out whose WDG_Stop is refused fails with both texts, joined by "; ".
void TimingTestCheck::judgeEnd(TimingTest::End why, const QString &problem) {
    for (const Measurement &measurement : told.measurements(limits, linuxCard)) {
        measure(measurement);
    }
    // Neither pass() nor fail() is called here, as the verdict is left to the fault.
    if (why == TimingTest::End::Fault) {
        // The fault that ended it reaches the check's step runner next.
        return;
    }
    QStringList reasons;
    if (const QString reason = told.endReason(why); !reason.isEmpty()) {
        reasons << reason;
    }
    // Asks for the recorded time, not for `why`, so it covers time-outs on schedule and early ones
    // alike.
    if (told.timeOutMs()) {
        if (resets_) {
            addStep(QStringLiteral("the time-out did not reset the machine"));
        }
        const Disarmed disarmed = disarmAfterTimeOut(card());
        addStep(disarmed.step);
        if (!disarmed.problem.isEmpty()) {
            reasons << disarmed.problem;
            markUnsafeEnd(disarmed.problem);
        }
    }
    // The check's own problem counts only where the test and the disarming gave no reason.
    if (reasons.isEmpty() && !problem.isEmpty()) {
        reasons << problem;
    }
    if (reasons.isEmpty()) {
        pass();
    } else {
        fail(reasons.join(QStringLiteral("; ")));
    }
}

// Runs inside the signal of the last pet, with the watchdog counting: all of it has to be done
// before the time-out.
void TimingTestCheck::recordReset() {
    // Taken before any file or card work, whose duration would otherwise shift the recorded time
    // of the pet.
    const RecordTime lastPet = RecordTime::now();
    const QString path = resetRecordPath(card());
    ResetStart start;
    start.check = QString::fromLatin1(checkName_);
    // An identity that cannot be read doesn't stop the run; the record then holds just the card
    // number.
    start.card = readIdentity(card()).identity.value_or(CardIdentity{card(), {}, 0});
    // No card library call reads back the period a card took: the one asked for.
    start.periodSeconds = seconds(TimingTest::kArmedPeriodMs);
    // The same window a live test is judged by, stored so that the verdict after the boot uses
    // equal limits.
    std::tie(start.lowSeconds, start.highSeconds) = TimingRecord::timeoutWindow(limits, linuxCard);
    start.bootId = currentBootId();
    start.lastPet = lastPet;
    resetRecord_ = std::make_unique<ResetRecordWriter>();
    QString error;
    // mkpath() also succeeds where the folder exists already. Either failure, of the folder or of
    // the record, ends in the one error below.
    if (!QDir().mkpath(QFileInfo(path).path())) {
        error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).path());
    } else {
        error = resetRecord_->start(path, start);
    }
    if (!error.isEmpty()) {
        // Without its record the reset would give no verdict: the time-out is not let happen.
        resetRecord_.reset();
        fail(QStringLiteral("the reset run's record could not be written (%1): the watchdog was "
                            "stopped before its time-out")
                 .arg(error));
        return;
    }
    // Only after the start of the record was written without error.
    resetRecord_->startHeartbeats();
    // One arg() fills both places of %1.
    const QString written =
        QStringLiteral("the reset run's record: %1; after the boot: wdg-check --resume %1")
            .arg(path);
    addStep(written);
    // Said at once: the machine goes down before the case ends.
    queueOutput(STDERR_FILENO,
                QStringLiteral("wdg-check: card %1 %2: %3\n")
                    .arg(QString::number(card()), QString::fromUtf8(checkName_), written)
                    .toUtf8());
    // Told last, when the record is on its way and the heartbeats have begun.
    emit resetAwaited(path);
}

// Resetting an empty pointer does nothing, so this also serves runs without a reset record. If
// test.end() tells a failed stop, the handler from startTest() marks the end unsafe.
void TimingTestCheck::safeEnd() {
    // A reset run's heartbeats stop with the test: the machine was not reset.
    resetRecord_.reset();
    // Stops the watchdog if the test still runs; a stop that fails or raises says so.
    test.end();
}

TimingCheck::TimingCheck(bool allowReset, QObject *parent)
    : TimingTestCheck("timing", allowReset, parent) {}

// begin() comes first because the rest works on card(). After a false answer the case is already
// skipped and nothing is armed.
void TimingCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    if (mayLetTimeOut(profile)) {
        startTest();
    }
}
