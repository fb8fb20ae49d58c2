#include "app/Application.h"

#include <QScopedValueRollback>
#include <QStyleFactory>
#include <QThread>

#include "app/FaultReport.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("wdg-sample"));
    setApplicationVersion(QStringLiteral(WDG_VERSION));
    setDesktopFileName(QStringLiteral("io.github.wdgsample.WdgSample"));
    // One style everywhere, so that the fixed control sizes hold on every desktop.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    const int loopLevel = QThread::currentThread()->loopLevel();
    if (deliveryDepth_ == 0) {
        outerLoopLevel_ = loopLevel;
    } else if (loopLevel > outerLoopLevel_) {
        if (nested_++ == 0) {
            qWarning("An event loop nested in an event handler delivered an event to %s",
                     receiver ? receiver->metaObject()->className() : "no receiver");
        }
    }
    const QScopedValueRollback depth(deliveryDepth_, deliveryDepth_ + 1);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Only a last net: every handler of the window catches its own faults.
        FaultReport::instance().reportCurrentException(QStringLiteral("event delivery"));
    }
    return false;
}
