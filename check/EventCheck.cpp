/*
 * Arms the handler of the card's watchdog event, lets the watchdog run out and asks for the event
 * before and after. start() arms and, unless the case ended there, armed() starts the timing test,
 * whose waiting and timedOut signals drive the two queries. Answers from EventRequest come back as
 * signals: they keep pending_ up to date, while the first thing found wrong stays in problem_ for
 * the verdict. safeEnd() ends the test before it aborts a request still pending.
 */
#include "check/EventCheck.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string_view>

#include "display/CardNames.h"
#include "tervex.h"

namespace {

// The restart choice the check arms the handler with.
constexpr std::string_view kAskedChoice = "Do Not Restart";

QString stillPending() {
    return QStringLiteral("the event request may still be pending");
}

} // namespace

// The search result is dereferenced directly, so kAskedChoice has to stay equal, letter for
// letter, to a caption in kRestartChoices.
uint32_t EventCheck::askedAction() {
    const auto *choice =
        std::find_if(kRestartChoices.begin(), kRestartChoices.end(), [](const RestartChoice &each) {
            return std::string_view(each.caption) == kAskedChoice;
        });
    return EventRequest::actionCode(*choice, false);
}

EventCheck::EventCheck(bool allowReset, QObject *parent)
    : TimingTestCheck("event", allowReset, parent), events_(cardLogs(), this) {}

// The answers are connected before arm(), because hasEnded() is read right after it: a refusal has
// by then skipped or failed the case, and the test must not start.
void EventCheck::start(int32_t card, const Profile &profile, CaseRecord &record) {
    begin(card, record);
    connect(&events_, &EventRequest::armed, this, [this] { pending_ = true; });
    connect(&events_, &EventRequest::armRefused, this,
            [this](int32_t /*card*/, uint32_t /*action*/, uint32_t status) {
                const QString refusal = refusalText(status, "WDG_HandleEvent");
                if (status == TERVEX_KERNEL_ERROR(EOPNOTSUPP)) {
                    skip(QStringLiteral("this kind of card has no watchdog events: "
                                        "WDG_HandleEvent answers %1")
                             .arg(refusal));
                } else {
                    fail(QStringLiteral("WDG_HandleEvent refused: %1").arg(refusal));
                }
            });
    // Taken by the event, or aborted here: either way no request is left pending.
    connect(&events_, &EventRequest::aborted, this, [this] { pending_ = false; });
    connect(&events_, &EventRequest::nothingToAbort, this,
            [this](int32_t /*card*/, uint32_t status) {
                pending_ = false;
                // The abort of the end, after which the case may be gone; a request the event
                // took leaves nothing to abort.
                if (hasEnded() && status != TERVEX_NO_REQUEST_PENDING) {
                    // The verdict may already stand here, so the refusal is marked as an unsafe
                    // end; CheckRunner fails a case that has one, whatever its outcome was.
                    markUnsafeEnd(
                        QStringLiteral("%1: WDG_AbortEventRequest refused: %2")
                            .arg(stillPending(), refusalText(status, "WDG_AbortEventRequest")));
                }
            });
    addStep(QStringLiteral("the handler is armed with action %1 (%2)")
                .arg(askedAction())
                .arg(restartActionText(askedAction())));
    runStep([&] { events_.arm(card, askedAction()); });
    if (!hasEnded()) {
        armed(profile);
    }
}

void EventCheck::armed(const Profile &profile) {
    if (!mayLetTimeOut(profile)) {
        return;
    }
    // Before the time-out the card has no event to report.
    connect(&test, &TimingTest::waiting, this, [this] {
        // Starts as "no event", so a wait that brings no waited signal counts as none. The lambda
        // writes to this local by reference, hence the disconnect before it goes out of scope.
        uint32_t status = TERVEX_NO_EVENT;
        const auto waited = connect(&events_, &EventRequest::waited, this,
                                    [&status](int32_t, uint32_t given) { status = given; });
        runStep([this] { events_.wait(card()); });
        disconnect(waited);
        if (status == TERVEX_OK && problem_.isEmpty()) {
            problem_ = QStringLiteral("WDG_WaitForEvent reported an event before the watchdog "
                                      "timed out");
        }
    });
    connect(&test, &TimingTest::timedOut, this, [this] { timedOut(); });
    // Started last, so that both handlers are in place before the test can signal.
    startTest();
}

// The wait has to come before the abort, which would withdraw the very request the event is to
// take.
void EventCheck::timedOut() {
    uint32_t status = TERVEX_NO_EVENT;
    const auto waited = connect(&events_, &EventRequest::waited, this,
                                [&status](int32_t, uint32_t given) { status = given; });
    runStep([this] { events_.wait(card()); });
    disconnect(waited);
    addStep(QStringLiteral("WDG_WaitForEvent after the time-out: %1")
                .arg(status == TERVEX_OK ? QStringLiteral("0, an event")
                                         : refusalText(status, "WDG_WaitForEvent")));
    if (status != TERVEX_OK && problem_.isEmpty()) {
        problem_ = QStringLiteral("no event reported after the watchdog timed out: "
                                  "WDG_WaitForEvent answers %1")
                       .arg(refusalText(status, "WDG_WaitForEvent"));
    }
    // The event takes the request: nothing is left to abort.
    const bool wasPending = pending_;
    // pending_ alone can't tell whether the event took the request, since only the answer to an
    // abort clears it. The abort therefore serves as a probe: nothingToAbort leaves abortedNow
    // false and the check content, while aborted sets it and shows that the request was still
    // waiting.
    bool abortedNow = false;
    const auto aborted =
        connect(&events_, &EventRequest::aborted, this, [&abortedNow] { abortedNow = true; });
    runStep([this] { events_.abort(card()); });
    disconnect(aborted);
    if (wasPending && abortedNow && problem_.isEmpty()) {
        problem_ = QStringLiteral("the request was still pending after the watchdog timed out: "
                                  "no event took it");
    }
}

void EventCheck::safeEnd() {
    std::exception_ptr first;
    // The watchdog stopped if the test still runs, and a request no event took aborted.
    try {
        TimingTestCheck::safeEnd();
    } catch (...) {
        // Held back so that a fault in stopping the test doesn't keep the request from being
        // aborted; it is rethrown at the end.
        first = std::current_exception();
    }
    if (pending_) {
        putBack(
            stillPending(), [this] { events_.abort(card()); }, first);
    }
    if (first) {
        std::rethrow_exception(first);
    }
}
