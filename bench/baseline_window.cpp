// The baseline of the whole-process figures: a bare Qt window with as many widgets of each kind
// as the program's window, in the program's font, and a 100 ms timer that makes the calls of a
// poll tick with both readings on (output readback, digital inputs, analog readings) and shows
// the results as the program does: the same texts, as plain text, in as many setText calls.
// Like the program it reads the outputs back once before it is shown, so both leave the same
// marks in the card library's trace.
// `baseline_window --widgets` prints the number of widgets in the window and exits;
// `baseline_window --idle` shows the window without its timer, a bare window at rest.
#include <array>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include "display/CardNames.h"
#include "display/FormFont.h"
#include "tervex.h"

namespace {

// Widgets of each kind in the program's window, beside the log view and the card list, as
// the control table (tests/controls.json) lists them.
constexpr int kGroups = WDG_CONTROLS_QGroupBox;
constexpr int kFrames = WDG_CONTROLS_QFrame;
constexpr int kButtons = WDG_CONTROLS_QPushButton;
constexpr int kChecks = WDG_CONTROLS_QCheckBox;
constexpr int kRadios = WDG_CONTROLS_QRadioButton;
constexpr int kLabels = WDG_CONTROLS_QLabel;
constexpr int kSliders = WDG_CONTROLS_QSlider;
static_assert(kLabels >= TERVEX_INPUT_COUNT + TERVEX_ANALOG_COUNT, "a label for each reading");

constexpr int32_t kCard = 0;

class BaselineWindow : public QWidget {
public:
    BaselineWindow() {
        setWindowTitle(QStringLiteral("Baseline window"));
        setFont(formFont());
        resize(kFormClientWidth, kFormClientHeight);
        auto *log = new QPlainTextEdit(this);
        log->setGeometry(0, 40, 264, 440);
        log->setPlainText(QStringLiteral("Baseline window."));
        auto *list = new QComboBox(this);
        list->setGeometry(8, 8, 745, 21);
        list->addItems({QStringLiteral("Card 0"), QStringLiteral("Card 1")});
        for (int i = 0; i < kGroups; ++i) {
            place(new QGroupBox(QStringLiteral("Group %1").arg(i), this));
        }
        for (int i = 0; i < kFrames; ++i) {
            place(new QFrame(this));
        }
        for (int i = 0; i < kButtons; ++i) {
            place(new QPushButton(QStringLiteral("Button %1").arg(i), this));
        }
        for (int i = 0; i < kChecks; ++i) {
            checks_[static_cast<size_t>(i)] = new QCheckBox(QStringLiteral("Box %1").arg(i), this);
            place(checks_[static_cast<size_t>(i)]);
        }
        for (int i = 0; i < kRadios; ++i) {
            place(new QRadioButton(QStringLiteral("Option %1").arg(i), this));
        }
        for (int i = 0; i < kLabels; ++i) {
            labels_[static_cast<size_t>(i)] = new QLabel(this);
            labels_[static_cast<size_t>(i)]->setTextFormat(Qt::PlainText);
            place(labels_[static_cast<size_t>(i)]);
        }
        for (int i = 0; i < kSliders; ++i) {
            place(new QSlider(Qt::Horizontal, this));
        }

        AI_Enable(kCard);
        readOutputs();
        connect(&poll_, &QTimer::timeout, this, &BaselineWindow::pollTick);
        poll_.start(100);
    }

    void stopPolling() { poll_.stop(); }

private:
    // Rows of cells right of the log view.
    void place(QWidget *widget) {
        widget->setGeometry(272 + (placed_ % 4) * 124, 40 + (placed_ / 4) * 24, 120, 21);
        ++placed_;
    }

    void readOutputs() {
        uint32_t cell = 0;
        DO_ReadbackAll(kCard, &cell);
        for (size_t bit = 0; bit < TERVEX_OUTPUT_COUNT; ++bit) {
            checks_[bit]->setChecked((cell & (1u << bit)) != 0);
        }
    }

    void pollTick() {
        readOutputs();
        uint8_t levels = 0;
        DI_ReadAll(kCard, &levels);
        for (size_t bit = 0; bit < TERVEX_INPUT_COUNT; ++bit) {
            labels_[bit]->setText(
                QString::fromLatin1(kInputNames[bit]) + QStringLiteral(": ") +
                ((levels & (1u << bit)) != 0 ? QStringLiteral("HIGH") : QStringLiteral("low")));
        }
        std::array<double, TERVEX_ANALOG_COUNT> readings{};
        AI_ReadAll(kCard, readings.data());
        for (size_t index = 0; index < readings.size(); ++index) {
            labels_[TERVEX_INPUT_COUNT + index]->setText(analogReadingText(index, readings[index]));
        }
    }

    std::array<QCheckBox *, kChecks> checks_{};
    std::array<QLabel *, kLabels> labels_{};
    QTimer poll_;
    int placed_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    BaselineWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--widgets") == 0) {
        std::printf("%lld\n", static_cast<long long>(window.findChildren<QWidget *>().size()));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--idle") == 0) {
        window.stopPolling();
    }
    window.show();
    return QApplication::exec();
}
