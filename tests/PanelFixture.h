// Fixture for front-panel tests: the virtual card library in this process with its channel at
// a fresh path, and a panel window following it; waitUntil() lets the panel's events run until
// what is awaited shows.
#pragma once

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "CardLibraryFixture.h"
#include "ChannelClient.h"
#include "panel/CardPanel.h"
#include "panel/PanelWindow.h"
#include "panel/ReadingsPlot.h"

class PanelFixture : public WithChannel<CardLibraryTest> {
protected:
    void TearDown() override {
        window.reset();
        WithChannel<CardLibraryTest>::TearDown();
    }

    PanelWindow &startPanel() {
        PanelTarget target;
        target.socketPath = QString::fromStdString(channelPath());
        window = std::make_unique<PanelWindow>(target);
        window->show();
        window->start();
        return *window;
    }

    // True once `shown` holds, within a few seconds of the panel's events.
    static bool waitUntil(const std::function<bool()> &shown) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (shown()) {
                return true;
            }
        }
        return false;
    }

    // True once `panel` took the next state reply (its plot's next sample), after which the
    // repaint it asked for has run.
    static bool nextStateReply(const CardPanel &panel) {
        const std::size_t before = panel.plot->sampleCount();
        const bool came = waitUntil([&] { return panel.plot->sampleCount() > before; });
        QCoreApplication::processEvents();
        return came;
    }

    CardPanel &cardPanel(int card) const { return *window->cardPanel(card); }

    std::unique_ptr<PanelWindow> window;
};
