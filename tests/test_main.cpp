// Test entry point: a headless application set up exactly as the program's own.
#include <gmock/gmock.h>

#include "app/Application.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Tests choose the virtual card's scenario and trace themselves.
    qunsetenv("TERVEX_SIM_CONFIG");
    qunsetenv("TERVEX_SIM_TRACE");
    TApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
