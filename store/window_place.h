#pragma once

#include "store/inputs.h"

#include <vector>

namespace talvinor::store {

// A rectangle on the desktop, in the window system's pixels.
struct DesktopRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DesktopRect&) const = default;
};

// The frame the window system draws around the window; its top edge is the title bar.
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// What a window's place is fitted to.
struct Desktop {
    // The available part of every screen, the primary first. Empty ones are left out.
    std::vector<DesktopRect> screens;
    FrameMargins frame;
    int minimumWidth = 0;
    int minimumHeight = 0;
};

// The place fitted to the desktop, as it is applied from a file:
// - the size is at least the minimum and at most what the frame leaves of the available
//   geometry of the screen the window stands on; where the screen is smaller than the
//   minimum, the minimum wins;
// - the position stays where the whole title bar lies on the screens; otherwise the window is
//   moved onto that screen by the least distance that puts its title bar there (at the
//   screen's left edge when even the minimum is wider than the screen).
// The screen the window stands on holds the frame's top-left corner, else the largest part of
// its title bar, else of its frame, else it is the nearest to the title bar; the earlier
// screen on a tie. Without any screen the place is the designed one. A fitted place fits
// again unchanged where no two screens overlap.
WindowPlace fittedPlace(const WindowPlace& place, const Desktop& desktop);

} // namespace talvinor::store
