// The reset run's calls on the card library, for wdg-check's timing and event checks and its
// --resume: the library's extras are looked up at run time, as another card library lacks them.
#pragma once

#include <cstdint>

#include <QString>

#include "check/RunRecord.h"

// Whether card `card`'s watchdog resets the machine when it times out. A card library without
// the answer, or a card that cannot give it, counts as resetting: the check then asks
// for --allow-reset rather than reset a machine unasked. `status` is the call's (0 when the
// library lacks it).
bool cardTimeoutResets(int32_t card, uint32_t &status);

// The resume after the boot: reads the card the record at `file` names, as it is now, and its
// boot status, and gives resumeVerdict's verdict.
CaseRecord resumeFromCard(const QString &file);
