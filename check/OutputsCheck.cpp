/*
 * Walks a list of output patterns over a card, driven by signals rather than a loop. The first
 * readback gives the levels to restore; after it writeNext() sends a pattern, and the poll's
 * readings come back through readBack() and, with a loop-back map, inputsRead(). patternDone()
 * then writes the next pattern, until the list runs out and the case passes. next_ and
 * awaitingTick_ tie each reading to the pattern written last, so they must change in step with the
 * writes.
 */
#include "check/OutputsCheck.h"

#include "check/IdentityCheck.h"
#include "tervex.h"

namespace {

// With five outputs this is (1 << 5) - 1 = 0x1f, one bit per output.
constexpr uint32_t kAllOutputs = (1u << TERVEX_OUTPUT_COUNT) - 1u;

QString patternName(uint32_t pattern) {
    return QStringLiteral("0x%1").arg(pattern, 2, 16, QLatin1Char('0'));
}

} // namespace

// With five outputs the walk has twelve patterns: 0x01 to 0x10 with one bit on, 0x1e to 0x0f with
// one bit off, then 0x1f and 0x00.
std::vector<uint32_t> OutputsCheck::patterns() {
    std::vector<uint32_t> patterns;
    for (unsigned bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
        patterns.push_back(1u << bit);
    }
    for (unsigned bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
        patterns.push_back(kAllOutputs & ~(1u << bit));
    }
    patterns.push_back(kAllOutputs);
    patterns.push_back(0u);
    return patterns;
}

// mirror_ is declared before poll_, which is built on it; the base class comes first, so its logs
// and step runner exist by then.
OutputsCheck::OutputsCheck(QObject *parent)
    : ProcedureCheck(parent), mirror_(cardLogs(), this),
      poll_(cardLogs(), mirror_, stepRunner(), this) {}

// The signals are connected before the first readback is asked for, so its answer finds its
// handler. The walk's state is not reset here: an object serves one start.
void OutputsCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    loopback_ = profile.outputs.loopback;
    walk_ = patterns();
    connect(&mirror_, &OutputMirror::outputsRead, this, [this](int32_t /*card*/, uint32_t levels) {
        if (!asFound_) {
            found(levels);
        } else {
            readBack(levels);
        }
    });
    connect(
        &mirror_, &OutputMirror::readbackFailed, this,
        [this](int32_t /*card*/, uint32_t status, const QString & /*text*/) {
            const QString refusal = refusalText(status, "DO_ReadbackAll");
            if (!asFound_) {
                // This is asked before statusMeansUntestable(), so a card without outputs is
                // skipped with that reason.
                if (skipIfNotOnCard(status, QStringLiteral("digital outputs"), "DO_ReadbackAll")) {
                    return;
                }
                if (statusMeansUntestable(status)) {
                    markCouldNotTest();
                    skip(QStringLiteral("the outputs could not be read as found, so none was "
                                        "written: %1")
                             .arg(refusal));
                } else {
                    fail(QStringLiteral("the outputs could not be read as found, so none was "
                                        "written: %1")
                             .arg(refusal));
                }
                return;
            }
            fail(QStringLiteral("DO_ReadbackAll refused after writing %1: %2")
                     .arg(patternName(walk_[next_ - 1]), refusal));
        });
    connect(&mirror_, &OutputMirror::writeFailed, this,
            [this](int32_t /*card*/, uint32_t value, uint32_t status) {
                const QString refusal =
                    QStringLiteral("DO_WriteAll refused %1: %2")
                        .arg(patternName(value), refusalText(status, "DO_WriteAll"));
                // The put-back of the end, after which the case may be gone.
                if (hasEnded()) {
                    markUnsafeEnd(QStringLiteral("the outputs were not put back as found: ") +
                                  refusal);
                    // fail() would be ignored once the case has ended, so a refused put-back is
                    // told as an unsafe end instead.
                    return;
                }
                fail(refusal);
            });
    connect(&poll_, &InputPoll::digitalRead, this,
            [this](int32_t /*card*/, uint8_t levels) { inputsRead(levels); });
    connect(&poll_, &InputPoll::readFailed, this,
            [this](int32_t /*card*/, InputReading /*reading*/, uint32_t status,
                   const QString & /*text*/) {
                fail(QStringLiteral("DI_ReadAll refused after writing %1: %2")
                         .arg(patternName(walk_[next_ - 1]), refusalText(status, "DI_ReadAll")));
            });
    runStep([&] { mirror_.readBack(card); });
}

// The poll is started after the first write, and not if that write ended the case: safeEnd() has
// stopped the poll by then, and following the card again would set it going after the end.
void OutputsCheck::found(uint32_t levels) {
    asFound_ = levels & kAllOutputs;
    addStep(QStringLiteral("the outputs were found at %1").arg(patternName(*asFound_)));
    poll_.switchDigital(!loopback_.empty());
    writeNext();
    if (!hasEnded()) {
        poll_.follow(card());
    }
}

void OutputsCheck::writeNext() {
    if (next_ >= walk_.size()) {
        pass();
        return;
    }
    // next_ moves on before the write, so a handler called during it already finds this pattern at
    // walk_[next_ - 1].
    const uint32_t pattern = walk_[next_++];
    // Set before the write, so that a write that is refused or raises a fault still has the
    // outputs put back.
    wrote_ = true;
    if (mirror_.write(card(), pattern)) {
        awaitingTick_ = true;
    }
}

// The tick's readback of the pattern written last.
void OutputsCheck::readBack(uint32_t levels) {
    if (hasEnded() || !awaitingTick_) {
        return;
    }
    const uint32_t pattern = walk_[next_ - 1];
    // Both limits are the pattern itself, so just an exact match passes: 0x05 read after 0x04
    // fails. The walk goes on regardless, and the case fails at its end.
    measure(judged(QStringLiteral("outputs_after_%1").arg(patternName(pattern)),
                   static_cast<double>(levels & kAllOutputs), {}, pattern, pattern));
    // With a loop-back map the pattern stays open until inputsRead() has judged the inputs.
    if (loopback_.empty()) {
        patternDone();
    }
}

void OutputsCheck::inputsRead(uint8_t levels) {
    if (hasEnded() || !awaitingTick_) {
        return;
    }
    const uint32_t pattern = walk_[next_ - 1];
    for (const auto &[output, input] : loopback_) {
        // For a wire from output 2 to input 0, pattern 0x04 expects 1, and levels of 0x01 give 1.
        const double expected = (pattern >> output) & 1u;
        const double level = (levels >> input) & 1u;
        measure(judged(QStringLiteral("input_%1_after_%2").arg(input).arg(patternName(pattern)),
                       level, {}, expected, expected));
    }
    patternDone();
}

void OutputsCheck::patternDone() {
    // Cleared before writeNext(), which sets it again for the next pattern; the other way round
    // that pattern's readings would be ignored.
    awaitingTick_ = false;
    writeNext();
}

// The poll stops first, so it is off even if the write raises a fault. Without a first readback
// there is nothing to restore.
void OutputsCheck::safeEnd() {
    poll_.stop();
    if (wrote_ && asFound_) {
        if (mirror_.write(card(), *asFound_)) {
            addStep(QStringLiteral("the outputs were put back at %1").arg(patternName(*asFound_)));
        }
    }
}
