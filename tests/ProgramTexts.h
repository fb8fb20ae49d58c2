// The program's fixed texts, written out once for every suite that checks them.
#pragma once

#include <QString>

namespace texts {

// The log of every card whose queries succeeded starts with it.
inline const QString kIntro = QStringLiteral(
    "TERVEX provides special functions for watchdog cards.\r\n\r\n"
    "Click \"Handle Watchdog IRQ\" to handle the next IRQ for the card selected above with the "
    "selected action.\r\n\r\n"
    "You can also click \"Test Watchdog Timing\" to set the watchdog timer, pet it a few times, "
    "then let it time out, \"Read Temp\" to read the temperature(if installed), \"Read Status\" "
    "to read the card's status byte, \"Read Digital In\" to start/stop reading the card's various "
    "digital inputs, or \"Write Digital Out\" to write to the card's various digital "
    "outputs.\r\n\r\n");

inline const QString kNoCards =
    QStringLiteral("No cards found. The cards may not be installed, or they may be installed "
                   "using a driver other than TERVEX.sys.");

// The timing test. The lines ending in "@" or "@ " are followed by a time stamp.
inline const QString kStarted = QStringLiteral("Watchdog timing started... @ ");
inline const QString kLed = QStringLiteral(
    "The card will show a Solid-Green LED to indicate the firmware is ready. Each time the "
    "watchdog receives a \"Pet\" the Green LED will flash Cyan. The Watchdog Early Warning of "
    "Imminent Timeout \"Growl\" will cause the Solid-Green LED to turn Solid-Amber. The actual "
    "Watchdog Timeout \"Bark\" will turn the LED Solid-Red.");
// Pet `pet` of 5, before its stamp.
inline QString petLine(int pet) {
    return QStringLiteral("Petting watchdog, pet %1 of 5... @").arg(pet);
}
inline const QString kWaiting = QStringLiteral("Waiting for timeout...");
inline const QString kTimedOut = QStringLiteral("Watchdog timed out... @ ");
inline const QString kTimedOutEarly = QStringLiteral("Watchdog timed out early!");
inline const QString kCancelled = QStringLiteral("Watchdog timing cancelled.");
inline const QString kNotRunning = QStringLiteral("Watchdog timing was not running.");
// After a stop of the timing test that failed or raised a fault.
inline const QString kMayStillBeArmed =
    QStringLiteral("Watchdog may still be armed: it could not be stopped.");

// Event handling.
inline const QString kHandlerStarted =
    QStringLiteral("Watchdog event handler started, press \"Abort IRQ Detect\" to cancel.");
inline const QString kAborted = QStringLiteral("Aborting IRQ detection.");
inline const QString kNothingToAbort = QStringLiteral("No IRQ request to abort.");

// A card library call that failed, as the window shows it wherever it shows one: "call" is the
// C name without its underscores.
inline QString callError(unsigned status, const char *call) {
    return QStringLiteral("Error %1 from %2.").arg(status).arg(QLatin1String(call));
}

// What ends every message in a card's stored log.
inline const QString kLogBreak = QStringLiteral("\r\n\r\n");

} // namespace texts
