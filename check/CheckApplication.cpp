/*
 * Catches what event handlers throw and passes its text to faultHandler_; the event then counts as
 * not handled.
 */
#include "check/CheckApplication.h"

#include <exception>

CheckApplication::CheckApplication(int &argc, char **argv) : QCoreApplication(argc, argv) {}

bool CheckApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const std::exception &fault) {
        // Calling an empty std::function would itself throw, out of notify().
        if (faultHandler_) {
            faultHandler_(QString::fromUtf8(fault.what()));
        }
    } catch (...) {
        if (faultHandler_) {
            faultHandler_(QStringLiteral("a fault that is no std::exception"));
        }
    }
    return false;
}
