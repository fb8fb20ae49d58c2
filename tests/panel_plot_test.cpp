// The panel's plot and where the panel opens: five minutes of readings come down to two points
// per pixel column that keep every low and high, repaints stay at about two a second however
// often samples come and leave out samples that move no pixel, and the panel stands beside the
// main window wherever the screen has room.
#include <deque>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include "SharedState.h"
#include "panel/PanelPlacement.h"
#include "panel/ReadingsPlot.h"

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

class PanelPlotTest : public SharedStateTest {};

// Ten samples a second for five minutes, reading 1 (humidity, 0 to 100 %RH) peaking in every
// third sample: more often than a column of a 900-pixel plot spans (about 0.35 s).
ReadingsPlot::Sample sampleAt(int index) {
    ReadingsPlot::Sample values{};
    values[1] = index % 3 == 0 ? 100.0 : 50.0;
    values[2] = 12000.0;
    return values;
}

// Every column of a plot that is `width` pixels wide holds three samples or more, one of them a
// peak, so each shows its low and high; the oldest and the newest may be partial.
void expectLowsAndHighs(const ReadingsPlot &plot) {
    const std::deque<ReadingsPlot::Column> &columns = plot.columns();
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(plot.plotArea().width()));
    std::size_t spanning = 0;
    for (const ReadingsPlot::Column &column : columns) {
        spanning += column[1].low == 0.5 && column[1].high == 1.0 ? 1 : 0;
    }
    EXPECT_GE(spanning, columns.size() - 2) << "in " << columns.size() << " columns";
    // The 12 V line sits at half its range (10000 to 14000 mV) in every column.
    for (const ReadingsPlot::Column &column : columns) {
        if (column[2].low <= column[2].high) {
            EXPECT_DOUBLE_EQ(column[2].low, 0.5);
            EXPECT_DOUBLE_EQ(column[2].high, 0.5);
        }
    }
}

TEST_F(PanelPlotTest, EachLineKeepsAtMostTwoPointsPerColumnWithItsLowsAndHighs) {
    ReadingsPlot plot(nullptr);
    plot.resize(900, 140);
    for (int i = 0; i < 3000; ++i) {
        plot.add(i / 10.0, sampleAt(i));
    }
    ASSERT_LT(plot.columns().size(), 900u);
    expectLowsAndHighs(plot);
    // Narrower, the columns are made again from the samples; then they take new ones.
    plot.resize(450, 140);
    plot.add(300.0, sampleAt(3000));
    expectLowsAndHighs(plot);
}

TEST_F(PanelPlotTest, RepaintsAboutTwiceASecondHoweverOftenSamplesCome) {
    ReadingsPlot plot(nullptr);
    plot.resize(900, 140);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    PaintCounter counter;
    plot.installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    int added = 0;
    while (clock.elapsed() < 1600) {
        plot.add(added / 10.0, sampleAt(added));
        ++added;
        QTest::qWait(10);
    }
    const qint64 spent = clock.elapsed();
    EXPECT_GE(added, 100);
    EXPECT_GE(counter.paints, 2) << "samples do show";
    EXPECT_LE(counter.paints, 1 + spent / ReadingsPlot::kRepaintSpacingMs)
        << "for " << added << " samples in " << spent << " ms";

    QTest::qWait(2 * ReadingsPlot::kRepaintSpacingMs);
    const int quiet = counter.paints;
    // The last sample again moves no pixel: nothing to repaint.
    plot.add((added - 1) / 10.0, sampleAt(added - 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, quiet) << "a sample that changes nothing on screen";
    // The 12 V line drops to the bottom in the newest column.
    plot.add((added - 1) / 10.0, ReadingsPlot::Sample{});
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, quiet + 1) << "no wait for a timer";
}

struct Placement {
    const char *what;
    QRect screen;
    QRect main;
    QPoint expected;
};

TEST(PanelPlacement, BesideTheMainWindowWhereTheScreenHasRoom) {
    const QSize panel(250, 700);
    const Placement cases[] = {
        // The main window in the middle of 1280 x 1024: room on its right.
        {"right", {0, 0, 1280, 1024}, {256, 272, 768, 480}, {1026, 272}},
        // Moved to the right edge: on its left, at its top.
        {"left", {0, 0, 1280, 1024}, {500, 100, 768, 480}, {248, 100}},
        // A second screen's area to the right of the first.
        {"offset screen", {1280, 0, 1920, 1080}, {1856, 300, 768, 480}, {2626, 300}},
        // No room at either side or below: the least covered.
        {"none", {0, 0, 1024, 768}, {128, 144, 768, 480}, {774, 68}},
    };
    for (const Placement &place : cases) {
        const QPoint corner = besideMainWindow(place.screen, panel, place.main);
        EXPECT_EQ(corner, place.expected) << place.what;
        const QRect at(corner, panel);
        EXPECT_TRUE(place.screen.contains(at)) << place.what;
        if (std::string_view(place.what) != "none") {
            EXPECT_FALSE(at.intersects(place.main)) << place.what;
        }
    }
    // Wide and short: below the main window.
    EXPECT_EQ(besideMainWindow({0, 0, 1280, 1024}, {700, 300}, {256, 100, 768, 480}),
              QPoint(256, 582));
    // Where the main window opens without being found: centred at its fixed size.
    EXPECT_EQ(assumedMainWindow({0, 0, 1280, 1024}), QRect(256, 272, 768, 480));
}

} // namespace
