// Test entry point: a headless application set up exactly as the program's own.
#include <gmock/gmock.h>

#include "app/Application.h"
#include "tests/SharedState.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    // Tests choose the virtual card's scenario and trace themselves; this also takes the
    // locales the application set up, which every case starts from.
    resetSharedState();
    return RUN_ALL_TESTS();
}
