// The application counts events that an event loop nested in a handler delivers: the chaos
// test reads it to prove that no handler ever runs inside another.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "FormFixture.h"
#include "app/Application.h"
#include "app/FaultReport.h"

namespace {

TApplication &application() {
    return *static_cast<TApplication *>(qApp);
}

using Nesting = FormFixture;

TEST_F(Nesting, AnEventLoopInsideAHandlerIsCounted) {
    QPushButton button;
    // A handler that waits in a loop of its own, as a modal dialog's exec() would.
    QObject::connect(&button, &QPushButton::clicked, [] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    });
    const int before = application().nestedDeliveries();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_GT(application().nestedDeliveries(), before);
}

TEST_F(Nesting, AFaultReportDoesNotNestAndNeitherDoTheHandlersWhileItIsOpen) {
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "WDG_WaitForEvent", "raise": "wait failed"}]}]})");
    f.show();
    const int before = application().nestedDeliveries();
    // Were the report shown with exec(), this would end its loop instead of the test hanging.
    QTimer::singleShot(1000, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    ASSERT_NE(FaultReport::instance().box(), nullptr);
    // The box is open; timers and clicks go on in the one event loop.
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    QTest::qWait(250);
    EXPECT_EQ(application().nestedDeliveries(), before);
    // Both faults are in the one report: one distinct fault, twice.
    EXPECT_EQ(FaultReport::instance().total(), 2);
    ASSERT_EQ(FaultReport::instance().entries().size(), 1u);
    EXPECT_EQ(FaultReport::instance().entries()[0].count, 2);
}

} // namespace
