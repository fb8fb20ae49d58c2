/*
 * Resets the card library, empties the fault report and gives it the real clock again.
 */
#include "tests/SharedState.h"

#include <QDateTime>

#include "app/FaultReport.h"
#include "tests/LibraryState.h"

void resetSharedState() {
    resetLibraryState();
    FaultReport::instance().reset();
    FaultReport::instance().setClock([] { return QDateTime::currentDateTime(); });
}
