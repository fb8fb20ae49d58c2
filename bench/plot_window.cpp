// The repaint the front panel's CPU bound allows for, as a window makes it: a bare Qt window
// holding only the panel's plot, 900 pixels wide, with five minutes of drifting readings, taking
// one new sample twice a second, half a second of the program's time on, so that each one moves
// the picture on and the plot is drawn again whole.
#include <QApplication>
#include <QTimer>

#include "DriftingReadings.h"
#include "panel/ReadingsPlot.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ReadingsPlot plot(nullptr);
    plot.setWindowTitle(QStringLiteral("Plot window"));
    plot.resize(900, 140);
    constexpr int kFullPlot = 3000; // ten samples a second
    for (int i = 0; i < kFullPlot; ++i) {
        plot.add(i / 10.0, driftingReadings(i));
    }
    int sample = kFullPlot;
    QTimer twiceASecond;
    QObject::connect(&twiceASecond, &QTimer::timeout, [&] {
        sample += 5;
        plot.add(sample / 10.0, driftingReadings(sample));
    });
    twiceASecond.start(500);
    plot.show();
    return QApplication::exec();
}
