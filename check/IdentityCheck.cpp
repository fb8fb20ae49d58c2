/*
 * Reads a card's ID and name and passes the case if both come back well formed. readIdentity()
 * makes the calls in turn and stops at the first problem, noting whether the card could be tested
 * at all; IdentityCheck::start() turns that result into outcome, reason and steps, and finishes
 * within the call.
 */
#include "check/IdentityCheck.h"

#include <array>
#include <cerrno>
#include <exception>

#include "display/CardText.h"
#include "tervex.h"

namespace {

// "Error 5 from QueryCardName. (bad argument: ...)": the window's error text and its meaning.
QString callProblem(uint32_t status, const char *call) {
    return QStringLiteral("%1 (%2)").arg(callErrorText(status, call), statusMeaning(status));
}

} // namespace

// Separates a card that can't be reached from one that answers wrongly: EBUSY leads to a skipped
// case, while a status not listed here leads to a failed one.
bool statusMeansUntestable(uint32_t status) {
    switch (status) {
    case TERVEX_NO_SUCH_CARD:
    case TERVEX_KERNEL_ERROR(EPERM):
    case TERVEX_KERNEL_ERROR(ENOENT):
    case TERVEX_KERNEL_ERROR(EBUSY):
    case TERVEX_KERNEL_ERROR(EACCES):
    case TERVEX_KERNEL_ERROR(ENODEV):
    case TERVEX_KERNEL_ERROR(ENXIO):
        return true;
    default:
        return false;
    }
}

IdentityRead readIdentity(int32_t card) {
    IdentityRead read;
    // Names the call under way and is updated before each one, so that the handler below can say
    // which raised the fault.
    const char *call = "GetNumCards";
    try {
        const int32_t count = GetNumCards();
        // With a count of 2, cards 0 and 1 go on and card 2 is reported as not listed.
        if (card < 0 || card >= count) {
            read.problem =
                QStringLiteral("card %1 is not listed: GetNumCards gives %2").arg(card).arg(count);
            read.couldNotTest = true;
            return read;
        }
        CardIdentity identity;
        identity.card = card;
        call = "QueryCardID";
        uint32_t status = QueryCardID(card, &identity.id);
        if (status != TERVEX_OK) {
            read.problem = callProblem(status, call);
            read.couldNotTest = statusMeansUntestable(status);
            return read;
        }
        call = "QueryCardName";
        // Goes in as the buffer's size and comes back as the name's length.
        int32_t length = TERVEX_NAME_BUFFER_SIZE;
        std::array<char, TERVEX_NAME_BUFFER_SIZE> name{};
        status = QueryCardName(card, &length, name.data());
        if (status != TERVEX_OK) {
            read.problem = callProblem(status, call);
            read.couldNotTest = statusMeansUntestable(status);
            return read;
        }
        // Checked before cardNameText() gets the length, which must not reach past the array. A
        // length of 0 is let through to the test for an empty name.
        if (length < 0 || length > TERVEX_NAME_BUFFER_SIZE) {
            read.problem =
                QStringLiteral("QueryCardName gave a name length of %1, 0 to %2 expected")
                    .arg(length)
                    .arg(TERVEX_NAME_BUFFER_SIZE);
            return read;
        }
        identity.name = cardNameText(name.data(), length);
        if (identity.name.isEmpty()) {
            read.problem = QStringLiteral("QueryCardName gave an empty name");
            return read;
        }
        // Set only once every test has passed, so its presence alone means success to start().
        read.identity = identity;
    } catch (const std::exception &fault) {
        read.problem = QStringLiteral("%1 raised a fault: %2")
                           .arg(QLatin1String(call), QString::fromUtf8(fault.what()));
    }
    return read;
}

void IdentityCheck::start(int32_t card, const Profile & /*profile*/, CaseRecord &record) {
    const IdentityRead read = readIdentity(card);
    const QDateTime now = QDateTime::currentDateTime();
    if (read.identity) {
        record.outcome = Outcome::Pass;
        // Padded to eight hex digits: an ID of 0x1a2b is written as 0x00001a2b.
        record.steps.push_back(
            {now,
             QStringLiteral("QueryCardID: 0x%1").arg(read.identity->id, 8, 16, QLatin1Char('0'))});
        record.steps.push_back(
            {now, QStringLiteral("QueryCardName: \"%1\"").arg(read.identity->name)});
    } else {
        record.outcome = read.couldNotTest ? Outcome::Skip : Outcome::Fail;
        record.reason = read.problem;
        record.steps.push_back({now, read.problem});
        if (read.couldNotTest) {
            markCouldNotTest();
        }
    }
    emit finished();
}
