#include "app/CardLibraryNotice.h"

#include <dlfcn.h>

#include <QMessageBox>

QString cardLibraryNotice() {
    // Looked up at run time: a card library without this symbol simply has nothing to say.
    using Notice = const char *(*)();
    const auto notice = reinterpret_cast<Notice>(dlsym(RTLD_DEFAULT, "TervexSim_ConfigError"));
    const char *text = notice ? notice() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

void showCardLibraryNotice(QWidget *window) {
    const QString notice = cardLibraryNotice();
    if (notice.isEmpty()) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Card library"), notice,
                                QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("CardLibraryNoticeBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
