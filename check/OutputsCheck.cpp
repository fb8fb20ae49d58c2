#include "check/OutputsCheck.h"

#include "check/IdentityCheck.h"
#include "tervex.h"

namespace {

constexpr uint32_t AllOutputs = (1u << TERVEX_OUTPUT_COUNT) - 1u;

QString patternName(uint32_t pattern) {
    return QStringLiteral("0x%1").arg(pattern, 2, 16, QLatin1Char('0'));
}

} // namespace

std::vector<uint32_t> OutputsCheck::patterns() {
    std::vector<uint32_t> walk;
    for (unsigned bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
        walk.push_back(1u << bit);
    }
    for (unsigned bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
        walk.push_back(AllOutputs & ~(1u << bit));
    }
    walk.push_back(AllOutputs);
    walk.push_back(0u);
    return walk;
}

OutputsCheck::OutputsCheck(QObject *parent)
    : ProcedureCheck(parent), mirror(cardLogs(), this),
      poll(cardLogs(), mirror, stepRunner(), this) {}

void OutputsCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    loopback = profile.outputs.loopback;
    walk = patterns();
    connect(&mirror, &OutputMirror::outputsRead, this, [this](int32_t /*card*/, uint32_t levels) {
        if (!asFound) {
            found(levels);
        } else {
            readBack(levels);
        }
    });
    connect(&mirror, &OutputMirror::readbackFailed, this,
            [this](int32_t /*card*/, uint32_t status, const QString & /*text*/) {
                const QString refusal = refusalText(status, "DO_ReadbackAll");
                if (!asFound) {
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
                         .arg(patternName(walk[next - 1]), refusal));
            });
    connect(&mirror, &OutputMirror::writeFailed, this,
            [this](int32_t /*card*/, uint32_t value, uint32_t status) {
                fail(QStringLiteral("DO_WriteAll refused %1: %2")
                         .arg(patternName(value), refusalText(status, "DO_WriteAll")));
            });
    connect(&poll, &InputPoll::digitalRead, this,
            [this](int32_t /*card*/, uint8_t levels) { inputsRead(levels); });
    connect(&poll, &InputPoll::readFailed, this,
            [this](int32_t /*card*/, InputReading /*reading*/, uint32_t status,
                   const QString & /*text*/) {
                fail(QStringLiteral("DI_ReadAll refused after writing %1: %2")
                         .arg(patternName(walk[next - 1]), refusalText(status, "DI_ReadAll")));
            });
    runStep([&] { mirror.readBack(card); });
}

void OutputsCheck::found(uint32_t levels) {
    asFound = levels & AllOutputs;
    addStep(QStringLiteral("the outputs were found at %1").arg(patternName(*asFound)));
    poll.switchDigital(!loopback.empty());
    writeNext();
    if (!hasEnded()) {
        poll.follow(card());
    }
}

void OutputsCheck::writeNext() {
    if (next >= walk.size()) {
        pass();
        return;
    }
    const uint32_t pattern = walk[next++];
    wrote = true;
    if (mirror.write(card(), pattern)) {
        awaitingTick = true;
    }
}

// The tick's readback of the pattern written last.
void OutputsCheck::readBack(uint32_t levels) {
    if (hasEnded() || !awaitingTick) {
        return;
    }
    const uint32_t pattern = walk[next - 1];
    measure(judged(QStringLiteral("outputs_after_%1").arg(patternName(pattern)),
                   static_cast<double>(levels & AllOutputs), {}, pattern, pattern));
    if (loopback.empty()) {
        patternDone();
    }
}

void OutputsCheck::inputsRead(uint8_t levels) {
    if (hasEnded() || !awaitingTick) {
        return;
    }
    const uint32_t pattern = walk[next - 1];
    for (const auto &[output, input] : loopback) {
        const double expected = (pattern >> output) & 1u;
        const double level = (levels >> input) & 1u;
        measure(judged(QStringLiteral("input_%1_after_%2").arg(input).arg(patternName(pattern)),
                       level, {}, expected, expected));
    }
    patternDone();
}

void OutputsCheck::patternDone() {
    awaitingTick = false;
    writeNext();
}

void OutputsCheck::safeEnd() {
    poll.stop();
    if (wrote && asFound) {
        if (mirror.write(card(), *asFound)) {
            addStep(QStringLiteral("the outputs were put back at %1").arg(patternName(*asFound)));
        }
    }
}
