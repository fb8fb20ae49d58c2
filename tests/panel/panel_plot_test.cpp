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

#include "display/CardNames.h"
#include "panel/PanelPlacement.h"
#include "panel/ReadingNames.h"
#include "panel/ReadingsPlot.h"
#include "tests/fixtures/EventCounter.h"
#include "tests/fixtures/SharedState.h"

namespace {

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
        spanning += column.low == 50.0 && column.high == 100.0 ? 1 : 0;
    }
    EXPECT_GE(spanning, columns.size() - 2) << "in " << columns.size() << " columns";
}

TEST_F(PanelPlotTest, EachLineKeepsAtMostTwoPointsPerColumnWithItsLowsAndHighs) {
    ReadingsPlot plot(nullptr);
    plot.setReading(1);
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
    // Another reading chosen: its line, from the same samples.
    plot.setReading(2);
    for (const ReadingsPlot::Column &column : plot.columns()) {
        if (!column.holdsNone()) {
            EXPECT_EQ(column.low, 12000.0);
            EXPECT_EQ(column.high, 12000.0);
        }
    }
    EXPECT_EQ(plot.accessibleName(), QStringLiteral("12V Power over the last five minutes"));
}

// The scale holds what the plot shows, in round steps and the reading's unit, no narrower
// than the reading's smallest span; without samples, the reading's range.
TEST_F(PanelPlotTest, TheScaleFitsWhatTheReadingReadInRoundSteps) {
    using Scale = ReadingsPlot::Scale;
    struct Case {
        const char *what;
        std::size_t reading;
        std::vector<double> values;
        Scale expected;
        const char *says;
    };
    const Case cases[] = {
        {"12 V drifting", 2, {11971.0, 12029.5}, {11960, 12040, 20, 0}, "From 11960 to 12040 mV"},
        {"12 V steady", 2, {12000.0}, {11995, 12005, 5, 0}, "From 11995 to 12005 mV"},
        {"temperature", 0, {37.6, 38.4}, {37.5, 38.5, 0.5, 1}, "From 37.5 to 38.5 °C"},
        {"humidity falling far", 1, {40.0, 3.0}, {0, 40, 10, 0}, "From 0 to 40 %RH"},
        {"external, less its offset", 4, {710.0, 716.0}, {245, 260, 5, 0}, "From 245 to 260 mV"},
        {"no samples", 3, {}, {2500, 4000, 500, 0}, "From 2500 to 4000 mV"},
    };
    for (const Case &c : cases) {
        ReadingsPlot plot(nullptr);
        plot.setReading(c.reading);
        plot.resize(300, 140);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            ReadingsPlot::Sample sample{};
            sample[c.reading] = c.values[i];
            plot.add(static_cast<double>(i), sample);
        }
        const Scale scale = ReadingsPlot::scaleFor(plot.columns(), c.reading);
        EXPECT_DOUBLE_EQ(scale.low, c.expected.low) << c.what;
        EXPECT_DOUBLE_EQ(scale.high, c.expected.high) << c.what;
        EXPECT_DOUBLE_EQ(scale.step, c.expected.step) << c.what;
        EXPECT_EQ(scale.decimals, c.expected.decimals) << c.what;
        // Drawn, the plot says it: the scale of its labels in its description.
        QImage picture(plot.size(), QImage::Format_ARGB32_Premultiplied);
        plot.render(&picture);
        EXPECT_EQ(plot.drawnScale(), scale) << c.what;
        EXPECT_EQ(plot.accessibleDescription(), QString::fromUtf8(c.says)) << c.what;
    }
}

// Each reading's line and text stand out on the light backgrounds they are drawn on: at least
// 4.5:1, as text needs.
TEST_F(PanelPlotTest, EachReadingsColourHasContrastOnItsBackground) {
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const auto contrast = [&](const QColor &one, const QColor &other) {
        const double a = luminance(one) + 0.05;
        const double b = luminance(other) + 0.05;
        return std::max(a, b) / std::min(a, b);
    };
    const ReadingsPlot plot(nullptr);
    // The plot's own, and the group box's the readouts stand on, with its frame's tint.
    for (const QColor &background : {plot.palette().base().color(), plot.palette().window().color(),
                                     plot.palette().window().color().darker(108)}) {
        for (std::size_t i = 0; i < kReadingList.size(); ++i) {
            EXPECT_GE(contrast(kReadingList[i].colour, background), 4.5)
                << kAnalogLines[i].name << " on " << background.name().toStdString();
        }
    }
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
class PanelPlotReadingTest : public PanelPlotTest,
                             public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PanelPlotReadingTest, KeptAsSamplesComeThePictureIsTheOneDrawnWhole) {
    struct Step {
        const char *what;
        double gap;  // seconds before the first sample
        int samples; // a tenth of a second apart
    };
    const Step steps[] = {{"full", 0.0, 3000},   {"one sample", 0.0, 1},   {"one more", 0.0, 1},
                          {"a column", 0.0, 14}, {"several", 0.0, 60},     {"gap", 20.0, 5},
                          {"one", 0.0, 1},       {"longer gap", 400.0, 3}, {"again", 0.0, 40}};
    ReadingsPlot kept(nullptr);
    kept.setReading(GetParam());
    kept.resize(300, 120);
    std::vector<std::pair<double, ReadingsPlot::Sample>> fed;
    double seconds = 0.0;
    const auto compare = [&](const char *what) {
        ReadingsPlot whole(nullptr);
        whole.setReading(GetParam());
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

// The internal temperature, and the external one less its offset.
INSTANTIATE_TEST_SUITE_P(Readings, PanelPlotReadingTest, ::testing::Values(0, 4));

TEST_F(PanelPlotTest, RepaintsAboutTwiceASecondHoweverOftenSamplesCome) {
    ReadingsPlot plot(nullptr);
    plot.setReading(1);
    plot.resize(900, 140);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    EventCounter counter(QEvent::Paint);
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
    EXPECT_GE(counter.total(), 2) << "samples do show";
    EXPECT_LE(counter.total(), 1 + spent / ReadingsPlot::kRepaintSpacingMs)
        << "for " << added << " samples in " << spent << " ms";

    QTest::qWait(2 * ReadingsPlot::kRepaintSpacingMs);
    const int quiet = counter.total();
    // The last sample again moves no pixel: nothing to repaint.
    plot.add((added - 1) / 10.0, sampleAt(added - 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.total(), quiet) << "a sample that changes nothing on screen";
    // The humidity drops to the bottom in the newest column.
    plot.add((added - 1) / 10.0, ReadingsPlot::Sample{});
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.total(), quiet + 1) << "no wait for a timer";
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
