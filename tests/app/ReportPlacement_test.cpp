// Where the fault report opens relative to the main window.
#include <vector>

#include <gtest/gtest.h>

#include "app/ReportPlacement.h"
#include "tests/fixtures/SharedState.h"

namespace {

constexpr QSize kPreferred{560, 360};
constexpr QSize kMinimum{240, 160};

struct Placement {
    const char *name;
    QRect screen;
    QRect window;
    QRect area;
    QRect expected;
    std::vector<QRect> panels{}; // front panel windows, kept clear of
};

void PrintTo(const Placement &placement, std::ostream *os) {
    *os << placement.name;
}

class ReportPlacement : public SharedStateTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(ReportPlacement, OpensBesideTheWindowOrOverTheAreaItMayCover) {
    const Placement &p = GetParam();
    const QRect placed = reportGeometry(p.screen, p.window, p.area, kPreferred, kMinimum, p.panels);
    EXPECT_EQ(placed, p.expected);
    EXPECT_TRUE(p.screen.contains(placed));
    for (const QRect &panel : p.panels) {
        EXPECT_FALSE(placed.intersects(panel));
    }
}

INSTANTIATE_TEST_SUITE_P(
    FaultReport, ReportPlacement,
    ::testing::Values(
        Placement{
            "RightOfTheWindow", {0, 0, 1920, 1080}, {100, 100, 776, 507}, {}, {876, 100, 560, 360}},
        Placement{
            "LeftOfTheWindow", {0, 0, 1366, 768}, {600, 100, 766, 500}, {}, {40, 100, 560, 360}},
        Placement{
            "BelowTheWindow", {0, 0, 1024, 1000}, {128, 100, 768, 480}, {}, {128, 580, 560, 360}},
        // The window fills the middle of a 1024 x 768 screen: the report takes the log view
        // below Button1 and the screen's edge left of it, narrower than it would like.
        Placement{"OverTheLogView",
                  {0, 0, 1024, 768},
                  {128, 144, 768, 480},
                  {128, 356, 264, 268},
                  {0, 356, 392, 360}},
        Placement{"CentredWhenNothingHasRoom",
                  {0, 0, 800, 600},
                  {0, 0, 800, 600},
                  {0, 300, 100, 100},
                  {120, 120, 560, 360}},
        Placement{"NeverPastTheScreen", {0, 0, 400, 300}, {0, 0, 400, 300}, {}, {0, 0, 400, 300}},
        // The front panel opens right of the window, where the report would: the report goes
        // to the other side, whole, rather than squeezed above the panel.
        Placement{"LeftOfTheWindowWhenThePanelStandsRightOfIt",
                  {0, 0, 1920, 1080},
                  {572, 286, 776, 507},
                  {},
                  {12, 286, 560, 360},
                  {{1350, 286, 420, 700}}},
        // No room whole beside the window but below it, left of the tall panel.
        Placement{"BelowTheWindowBesideThePanel",
                  {0, 0, 1920, 1080},
                  {100, 100, 776, 507},
                  {},
                  {100, 607, 560, 360},
                  {{880, 100, 500, 760}}},
        // A small screen: below the window and left of the panel, lower than it would like.
        Placement{"SqueezedBelowTheWindowBesideThePanel",
                  {0, 0, 1366, 768},
                  {0, 0, 776, 507},
                  {0, 300, 500, 207},
                  {0, 507, 560, 261},
                  {{778, 0, 420, 768}}}),
    [](const auto &instance) { return std::string(instance.param.name); });

} // namespace
