/*
 * Returns at once when the command line yields an exit status; otherwise shows the window, then
 * the notice, and runs the event loop.
 */
#include "app/Application.h"
#include "app/CardLibraryNotice.h"
#include "app/MainUnit.h"
#include "cli/SampleCommandLine.h"
#include "shell/CloseOnSignals.h"

int main(int argc, char **argv) {
    if (const auto status = readSampleCommandLine(argc, argv)) {
        return *status;
    }
    TApplication app(argc, argv);
    const CloseOnSignals closeOnSignals;
    TMainForm MainForm;
    MainForm.show();
    showCardLibraryNotice(&MainForm);
    return TApplication::exec();
}
