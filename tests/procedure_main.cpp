// Test entry point of the procedures' suites: an application on Qt Core alone, as wdg-check
// runs them, with no display and no widget.
#include <gmock/gmock.h>

#include <QCoreApplication>

#include "tests/LibraryState.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    // Takes the locales as the application set them up, which every case starts from.
    resetLibraryState();
    return RUN_ALL_TESTS();
}
