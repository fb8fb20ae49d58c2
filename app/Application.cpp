#include "app/Application.h"

#include <exception>

#include <QFont>
#include <QStyleFactory>

#include "app/FaultReport.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("wdg-sample"));
    setDesktopFileName(QStringLiteral("io.github.wdgsample.WdgSample"));
    // One style everywhere, so that the fixed control sizes hold on every desktop.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &fault) {
        FaultReport::instance().report(QString::fromLocal8Bit(fault.what()));
    } catch (...) {
        FaultReport::instance().report(tr("Unknown fault."));
    }
    return false;
}
