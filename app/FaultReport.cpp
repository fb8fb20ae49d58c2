#include "app/FaultReport.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>

FaultReport &FaultReport::instance() {
    static FaultReport report;
    return report;
}

void FaultReport::report(const QString &what) {
    ++reportedCount;
    if (openBox) {
        ++sinceOpened;
        openBox->setInformativeText(
            tr("%n further fault(s) arrived while this report was open. The last one:\n%1", "",
               sinceOpened)
                .arg(what));
        return;
    }
    // show() rather than exec(): a nested event loop would run timer and click handlers
    // inside the handler that failed.
    sinceOpened = 0;
    auto *box = new QMessageBox(QMessageBox::Critical, QApplication::applicationDisplayName(),
                                tr("An operation failed and was abandoned:\n%1").arg(what),
                                QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("FaultReportBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    openBox = box;
    box->show();
}

void FaultReport::reportCurrentException() {
    try {
        throw;
    } catch (const std::exception &fault) {
        report(QString::fromLocal8Bit(fault.what()));
    } catch (...) {
        report(tr("Unknown fault."));
    }
}
