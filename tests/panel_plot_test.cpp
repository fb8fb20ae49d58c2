// The panel's plot and where the panel opens: five minutes of readings come down to two points
// per pixel column that keep every low and high, repaints stay at about two a second however
// often samples come and leave out samples that move no pixel, and the panel stands beside the
// main window wherever the screen has room.
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTest>

#include "SharedState.h"
#include "panel/PanelPlacement.h"
#include "panel/ReadingNames.h"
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

// Every reading drifting within its range, each at its own pace.
ReadingsPlot::Sample driftingAt(double seconds) {
    ReadingsPlot::Sample values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Reading &range = kReadingList[i];
        const double share = 0.5 + 0.45 * std::sin(seconds / (2.0 + 3.0 * static_cast<double>(i)));
        values[i] = range.low + share * (range.high - range.low);
    }
    return values;
}

QImage pictureOf(ReadingsPlot &plot) {
    QImage picture(plot.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    plot.render(&picture);
    return picture;
}

// Kept as samples come (the newest column drawn again, the rest moved on), the picture is the
// one drawn whole from the same samples: after single samples, several columns at once, a gap
// in the readings, one longer than the plot, and the program starting again. The leftmost
// column may differ: there, a kept picture still has the line coming in from a column let go.
TEST_F(PanelPlotTest, KeptAsSamplesComeThePictureIsTheOneDrawnWhole) {
    struct Step {
        const char *what;
        double gap;  // seconds before the first sample
        int samples; // a tenth of a second apart
    };
    const Step steps[] = {{"full", 0.0, 3000},   {"one sample", 0.0, 1},   {"one more", 0.0, 1},
                          {"a column", 0.0, 14}, {"several", 0.0, 60},     {"gap", 20.0, 5},
                          {"one", 0.0, 1},       {"longer gap", 400.0, 3}, {"again", 0.0, 40}};
    ReadingsPlot kept(nullptr);
    kept.resize(300, 120);
    std::vector<std::pair<double, ReadingsPlot::Sample>> fed;
    double seconds = 0.0;
    const auto compare = [&](const char *what) {
        ReadingsPlot whole(nullptr);
        whole.resize(kept.size());
        for (const auto &[at, values] : fed) {
            whole.add(at, values);
        }
        const QImage shown = pictureOf(kept);
        const QImage expected = pictureOf(whole);
        const QRect area = kept.plotArea();
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (x != area.left() && shown.pixel(x, y) != expected.pixel(x, y)) {
                    ++differing;
                }
            }
        }
        EXPECT_EQ(differing, 0) << what;
    };
    for (const Step &step : steps) {
        seconds += step.gap;
        for (int i = 0; i < step.samples; ++i) {
            fed.emplace_back(seconds, driftingAt(seconds));
            kept.add(seconds, fed.back().second);
            seconds += 0.1;
        }
        compare(step.what);
    }
    // The program starts again: its time begins at 0.
    fed.clear();
    for (int i = 0; i < 30; ++i) {
        fed.emplace_back(i / 10.0, driftingAt(i / 10.0));
        kept.add(fed.back().first, fed.back().second);
    }
    compare("started again");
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
