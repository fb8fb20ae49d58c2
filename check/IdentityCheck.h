// The identity check: the card is listed (GetNumCards), its id and name are read (QueryCardID,
// QueryCardName) as the window reads them to list the cards.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "check/Check.h"
#include "check/RunRecord.h"

// A card's id and name, or why they could not be read.
struct IdentityRead {
    std::optional<CardIdentity> identity;
    QString problem;           // what went wrong, when identity is empty
    bool couldNotTest = false; // the card is missing, busy or may not be opened
};

// Reads card `card`'s identity; faults the card library raises are caught and told.
IdentityRead readIdentity(int32_t card);

// A status that says the card cannot be tested at all rather than that it failed: the card
// is not in the table, gone, busy, or this user may not open it.
bool statusMeansUntestable(uint32_t status);

class IdentityCheck : public Check {
    Q_OBJECT

public:
    using Check::Check;
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;
    void stop() override {}
};
