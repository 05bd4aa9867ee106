#include "store/window_place.h"

#include <climits>
#include <gtest/gtest.h>
#include <ostream>

namespace talvinor::store {

void PrintTo(const WindowPlace& p, std::ostream* out) {
    *out << "{" << p.left << ", " << p.top << ", " << p.width << " x " << p.height << "}";
}

namespace {

// A frame as a desktop of today draws one: 8 pixels at the sides and the bottom, a title bar
// of 31; the window's minimum is the main window's.
Desktop desktopOf(std::vector<DesktopRect> screens, FrameMargins frame = {8, 31, 8, 8}) {
    return {std::move(screens), frame, 655, 440};
}

const std::vector<DesktopRect> oneScreen = {{0, 0, 1024, 768}};
// A screen smaller than the window's minimum to the right of the first, tops aligned.
const std::vector<DesktopRect> withSmallScreen = {{0, 0, 1024, 768}, {1024, 0, 600, 400}};
// The primary at the origin, a second one to its left and higher.
const std::vector<DesktopRect> withScreenLeft = {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}};

TEST(FittedPlace, SizeBetweenTheMinimumAndTheScreenTitleBarOnAScreen) {
    struct Case {
        const char* name;
        Desktop desktop;
        WindowPlace stored;
        WindowPlace expected;
    };
    const Case cases[] = {
        {"fits as it is", desktopOf(oneScreen), {50, 60, 700, 500}, {50, 60, 700, 500}},
        {"the designed place", desktopOf(withScreenLeft), {}, {}},
        {"the designed place on a screen narrower than it",
         desktopOf(oneScreen),
         {},
         {226, 71, 782, 570}},
        {"larger than the screen: the frame fills it",
         desktopOf(oneScreen),
         {100, 50, 30000, 30000},
         {0, 50, 1008, 729}},
        {"the largest numbers",
         desktopOf(oneScreen),
         {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
         {0, 737, 1008, 729}},
        {"the smallest numbers",
         desktopOf(oneScreen),
         {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
         {0, 0, 655, 440}},
        {"below the minimum", desktopOf(oneScreen), {10, 20, 100, 100}, {10, 20, 655, 440}},
        {"no size at all", desktopOf(oneScreen), {10, 20, 0, -5}, {10, 20, 655, 440}},
        {"off the left edge", desktopOf(oneScreen), {-400, 100, 700, 500}, {0, 100, 700, 500}},
        {"title bar half off the right edge",
         desktopOf(oneScreen),
         {600, 100, 700, 500},
         {308, 100, 700, 500}},
        {"above the screen", desktopOf(oneScreen), {100, -10, 700, 500}, {100, 0, 700, 500}},
        {"below the screen", desktopOf(oneScreen), {100, 760, 700, 500}, {100, 737, 700, 500}},
        {"hanging below with the title bar on the screen",
         desktopOf(oneScreen),
         {100, 700, 700, 500},
         {100, 700, 700, 500}},
        {"frame not known yet: a title bar of one pixel",
         desktopOf(oneScreen, {}),
         {600, 100, 700, 500},
         {324, 100, 700, 500}},
        {"on a screen smaller than the minimum: the minimum wins",
         desktopOf(withSmallScreen),
         {1100, 50, 900, 700},
         {1024, 50, 655, 440}},
        {"title bar across two screens stays",
         desktopOf(withSmallScreen),
         {500, 10, 660, 450},
         {500, 10, 660, 450}},
        {"title bar mostly on the small screen, its corner on the large one: its size",
         desktopOf(withSmallScreen),
         {700, 10, 660, 450},
         {700, 10, 660, 450}},
        {"title bar across two screens, off the second",
         desktopOf(withSmallScreen),
         {500, 500, 660, 450},
         {348, 500, 660, 450}},
        {"beyond every screen: onto the nearest",
         desktopOf(withSmallScreen),
         {5000, 100, 700, 500},
         {1024, 100, 655, 440}},
        {"on a screen left of the primary",
         desktopOf(withScreenLeft),
         {-1000, -150, 800, 600},
         {-1000, -150, 800, 600}},
        {"above the screen left of the primary",
         desktopOf(withScreenLeft),
         {-1000, -250, 800, 600},
         {-1000, -200, 800, 600}},
        {"no screen: the designed place", desktopOf({}), {5, 5, 30000, 30000}, {}},
        {"only an empty screen: the designed place",
         desktopOf({{0, 0, 0, 768}}),
         {5, 5, 30000, 30000},
         {}},
        // The frame then covers the wider screen beside it more than its own: fitted again it
        // must stay on the screen that holds its corner.
        {"a minimum wider than two screens",
         Desktop{{{0, 0, 640, 480}, {640, 0, 1000, 480}}, {8, 31, 8, 8}, 2000, 300},
         {100, 10, 700, 400},
         {0, 10, 2000, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlace fitted = fittedPlace(c.stored, c.desktop);
        EXPECT_EQ(fitted, c.expected);
        // What was fitted and written back comes back unchanged at the next start.
        EXPECT_EQ(fittedPlace(fitted, c.desktop), fitted);
    }
}

} // namespace
} // namespace talvinor::store
