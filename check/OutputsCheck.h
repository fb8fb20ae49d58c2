// The outputs check: walking patterns written to the five outputs and read back on the window's
// input poll's ticks, one pattern a tick: each output alone on, each alone off, all, none. With a
// loop-back map in the profile the wired inputs are read on the same tick and must follow their
// outputs. The outputs are read back first and put back as found at the end; when that first
// readback fails nothing is written, and a card without outputs is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "check/ProcedureCheck.h"
#include "io/InputPoll.h"
#include "io/OutputMirror.h"

class OutputsCheck : public ProcedureCheck {
    Q_OBJECT

public:
    explicit OutputsCheck(QObject *parent = nullptr);
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

    // The patterns in the order they are written.
    static std::vector<uint32_t> patterns();

protected:
    // Ends the poll and writes back the outputs as they were found, if anything was written.
    void safeEnd() override;

private:
    void found(uint32_t levels);
    void writeNext();
    void readBack(uint32_t levels);
    void inputsRead(uint8_t levels);
    void patternDone();

    OutputMirror mirror_;
    InputPoll poll_;
    std::map<int, int> loopback_;
    std::vector<uint32_t> walk_;
    std::size_t next_ = 0; // the pattern written last is walk_[next_ - 1]
    std::optional<uint32_t> asFound_;
    bool wrote_ = false;        // a pattern went to the card: the end puts the outputs back
    bool awaitingTick_ = false; // a pattern is written and its tick has not come
};
