/*
 * Rethrows the exception in hand to read its text by type, and cuts such text to one line.
 */
#include "procedures/FaultText.h"

#include <exception>

#include <QCoreApplication>

QString currentFaultText() {
    try {
        throw;
    } catch (const std::exception &fault) {
        return QString::fromLocal8Bit(fault.what());
    } catch (...) {
        return QCoreApplication::translate("FaultReport", "Unknown fault.");
    }
}

QString oneLineFaultText(const QString &text) {
    QString line = text.simplified();
    // A line of 300 characters becomes 241, the ellipsis included; one of 240 stays whole.
    if (line.size() > ShownFaultLength) {
        line = line.left(ShownFaultLength) + QChar(u'\u2026');
    }
    return line;
}
