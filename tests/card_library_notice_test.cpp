// What the card library has to tell reaches the person once, in a box over the main window:
// a refused scenario and trace problems, those at start-up and those that arise later.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FormDriver.h"
#include "FormFixture.h"
#include "app/CardLibraryNotice.h"

namespace {

// Gives each test a FIFO as trace target. With no reader on it, opening the trace fails; with a
// reader that leaves, a later write fails. These are the two trace problems that the tests provoke
// at will.
class CardLibraryNotice : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // The FIFO has to exist before a test names it as trace path. A failed assertion here
        // makes googletest skip the test body.
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0) << std::strerror(errno);
    }

    void TearDown() override {
        // Still open just when a test called traceToReader() without readerExits().
        if (reader_ >= 0) {
            close(reader_);
        }
        std::filesystem::remove(fifo_);
        std::filesystem::remove(config_);
    }

    // The window, shown, with the notices of the card library over it.
    TMainForm &showWindow() {
        TMainForm &f = start();
        f.show();
        showCardLibraryNotice(&f);
        return f;
    }

    // Null when no box is open. Looks among the children of `form`, so the window must have been
    // started first.
    QMessageBox *box() const {
        return form->findChild<QMessageBox *>(QStringLiteral("CardLibraryNoticeBox"));
    }

    // One collection of the trace problems that arose since the last.
    void tick() const {
        // Delivers the tick by hand instead of waiting for the interval. A failed ASSERT leaves
        // this helper alone, not the test that called it.
        auto *timer = form->findChild<QTimer *>(QStringLiteral("CardLibraryNoticeTimer"));
        ASSERT_NE(timer, nullptr);
        ASSERT_TRUE(timer->isActive());
        deliverTick(timer);
    }

    void closeBox() const {
        QTest::mouseClick(box()->button(QMessageBox::Ok), Qt::LeftButton);
        // A deletion posted for later leaves the box a child of the window until its event is
        // handled; without this flush box() could still find the closed box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(box(), nullptr);
    }

    // Traces into the FIFO with the test as its reader, which exits on `readerExits()`.
    void traceToReader() {
        // Opened before the trace path is set, because a FIFO without a reader is refused.
        // O_NONBLOCK keeps this open from waiting for a writer, which would be this same thread.
        reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader_, 0) << std::strerror(errno);
        tervex_sim::setTracePath(fifo_);
    }
    void readerExits() {
        close(reader_);
        // Marks the descriptor as closed, so that TearDown does not close it a second time.
        reader_ = -1;
    }

    const std::string fifo_ = temporaryPath("trace.fifo");
    const std::string config_ = temporaryPath("cards.json");
    int reader_ = -1;

private:
    static std::string temporaryPath(const std::string &name) {
        // The process id keeps test processes that run in parallel off each other's files.
        return (std::filesystem::path(testing::TempDir()) /
                ("notice_" + std::to_string(getpid()) + "_" + name))
            .string();
    }
};

TEST_F(CardLibraryNotice, TraceProblemsAtStartAndLaterAreEachToldOnceOverTheWindow) {
    testing::internal::CaptureStderr();
    // Nobody reads the FIFO yet, so the problem exists before the window does and must be in the
    // box from the start.
    tervex_sim::setTracePath(fifo_);
    TMainForm &f = showWindow();
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(box()->isVisible());
    EXPECT_EQ(box()->parentWidget(), &f);
    EXPECT_EQ(box()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box()->text(), QString::fromStdString(fifo_) +
                                 QStringLiteral(": cannot open trace: no process reads this FIFO"));
    closeBox();
    tick();
    EXPECT_EQ(box(), nullptr) << "told once";

    traceToReader();
    // The first click is traced while the reader is there, the second after it has gone: just the
    // second write fails, yet both temperature reads are recorded below.
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    readerExits();
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    EXPECT_EQ(box(), nullptr) << "collected on the next check, not inside the handler";
    tick();
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), QString::fromStdString(fifo_) +
                                 QStringLiteral(": cannot write trace: its reader has gone"));
    EXPECT_EQ(tervex_sim::callsOf("WDG_ReadTemp").size(), 2u) << "the library runs on";
    closeBox();
    // Another traced call after the failure must not bring the same problem up again.
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    tick();
    EXPECT_EQ(box(), nullptr);
    testing::internal::GetCapturedStderr();
}

TEST_F(CardLibraryNotice, WhatArrivesWhileTheBoxIsOpenJoinsIt) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // readEnvironment() opens it.
    std::ofstream(config_) << R"({"cards": [{"outputs": 40}]})";
    setenv("TERVEX_SIM_CONFIG", config_.c_str(), 1);
    testing::internal::CaptureStderr();
    tervex_sim::readEnvironment();
    traceToReader();
    showWindow();
    ASSERT_NE(box(), nullptr);
    const QString refusal = QString::fromStdString(config_) +
                            QStringLiteral(": /cards/0/outputs: 40 is out of range 0 to 31");
    EXPECT_EQ(box()->text(), refusal);

    readerExits();
    // The trace write of this click fails while the refusal is still on show; the tick appends its
    // message after a blank line.
    QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
    tick();
    EXPECT_EQ(form->findChildren<QMessageBox *>().size(), 1) << "one box, never a pile";
    EXPECT_EQ(box()->text(), refusal + QStringLiteral("\n\n") + QString::fromStdString(fifo_) +
                                 QStringLiteral(": cannot write trace: its reader has gone"));
    testing::internal::GetCapturedStderr();
}

TEST_F(CardLibraryNotice, LongTextIsCutAndKeptWholeForCopying) {
    // Starts at 12 characters and grows by 100 until it reaches 3012. Each component stays short
    // enough for a file name and the whole for a Linux path, so opening fails with "No such file
    // or directory" and not for its length.
    std::string path = "/nonexistent";
    while (path.size() < 3000) {
        path += "/" + std::string(99, 'd');
    }
    testing::internal::CaptureStderr();
    tervex_sim::setTracePath(path);
    showWindow();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(box(), nullptr);
    const QString whole = QString::fromStdString(path) +
                          QStringLiteral(": cannot open trace: No such file or directory");
    EXPECT_EQ(box()->detailedText(), whole);
    const QString cut = whole.left(1000);
    EXPECT_THAT(box()->text().split(QLatin1Char('\n')),
                testing::Each(testing::Property(&QString::size, testing::Le(80))))
        << "long runs are broken";
    // Line breaks are removed first, since where they fall is not checked here. The message is
    // 3012 + 46 = 3058 characters long: 1000 are shown, and the note gives the full count.
    EXPECT_EQ(box()->text().remove(QLatin1Char('\n')),
              cut + QStringLiteral("…(") + QString::number(whole.size()) +
                  QStringLiteral(" characters in all: Show Details holds the whole text.)"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(box()->frameGeometry().height(), screen.height());
    EXPECT_LE(box()->frameGeometry().width(), screen.width());
}

TEST_F(CardLibraryNotice, NothingToTellShowsNoBox) {
    showWindow();
    // Without a scenario or trace path that fails, neither the first check nor the one after a
    // card call has anything to show.
    tick();
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    tick();
    EXPECT_EQ(box(), nullptr);
}

} // namespace
