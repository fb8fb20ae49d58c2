#include "app/Application.h"
#include "app/CardLibraryNotice.h"
#include "app/MainUnit.h"

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    TMainForm MainForm;
    MainForm.show();
    showCardLibraryNotice(&MainForm);
    return TApplication::exec();
}
