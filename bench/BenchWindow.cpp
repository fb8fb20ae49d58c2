/*
 * Builds the window with its poll timer slowed, fills its logs through AddCardLog and runs pending
 * events after each change.
 */
#include "bench/BenchWindow.h"

#include <chrono>

#include <QCoreApplication>
#include <QTimer>

#include "app/MainUnit.h"
#include "tests/FormControls.h"

QString logOf(int64_t chars) {
    const QString message = QStringLiteral("Petting watchdog, pet 3 of 5... @12:00:00 PM\r\n\r\n");
    QString log;
    // Whole messages of 48 characters can pass the target by up to 47: 10,240 takes 214 of them,
    // 10,272 characters.
    log.reserve(chars + message.size());
    while (log.size() < chars) {
        log += message;
    }
    return log;
}

std::unique_ptr<TMainForm> quietWindow() {
    auto form = std::make_unique<TMainForm>();
    const FormControls ui(*form);
    ui.PollTime->start(std::chrono::hours(1));
    form->show();
    paintPending();
    return form;
}

void giveLog(TMainForm &form, int32_t card, int64_t chars) {
    form.AddCardLog(card, logOf(chars));
    paintPending();
}

void paintPending() {
    QCoreApplication::processEvents();
}
