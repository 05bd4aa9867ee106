#include "store/window_place.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace talvinor::store {

namespace {

// Sums of coordinates and sizes leave the int range; areas of overlaps stay below 2^62.
using Wide = std::int64_t;

// Margins beyond this are no frame a window system draws; keeping them small keeps the sums
// above in range.
constexpr Wide largestMargin = 1 << 16;

// A half-open rectangle: left and top inside, right and bottom outside.
struct Box {
    Wide left, top, right, bottom;

    Wide width() const { return right - left; }
    Wide height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

Box boxOf(const DesktopRect& r) {
    return {r.left, r.top, Wide(r.left) + r.width, Wide(r.top) + r.height};
}

Box intersection(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Wide overlapArea(const Box& a, const Box& b) {
    const Box both = intersection(a, b);
    return both.empty() ? 0 : both.width() * both.height();
}

// The gap between two boxes, 0 when they touch or overlap.
double distance(const Box& a, const Box& b) {
    const double dx = double(std::max({Wide(0), a.left - b.right, b.left - a.right}));
    const double dy = double(std::max({Wide(0), a.top - b.bottom, b.top - a.bottom}));
    return dx * dx + dy * dy;
}

// Whether the screens together hold every pixel of the box: the box is cut along every
// screen edge inside it, and each cell must lie in one screen.
bool covered(const Box& box, const std::vector<Box>& screens) {
    std::vector<Wide> xs{box.left, box.right};
    std::vector<Wide> ys{box.top, box.bottom};
    for (const auto& screen : screens) {
        const Box part = intersection(box, screen);
        if (part.empty())
            continue;
        xs.insert(xs.end(), {part.left, part.right});
        ys.insert(ys.end(), {part.top, part.bottom});
    }
    for (auto* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const bool inside = std::any_of(screens.begin(), screens.end(), [&](const Box& s) {
                return s.left <= xs[i] && xs[i + 1] <= s.right && s.top <= ys[j] &&
                       ys[j + 1] <= s.bottom;
            });
            if (!inside)
                return false;
        }
    return true;
}

Wide clampWide(Wide value, Wide low, Wide high) {
    return std::max(low, std::min(value, high));
}

} // namespace

// Departure: the place a file holds is fitted to the screens before it is applied.
WindowPlace fittedPlace(const WindowPlace& place, const Desktop& desktop) {
    std::vector<Box> screens;
    for (const auto& screen : desktop.screens)
        if (!boxOf(screen).empty())
            screens.push_back(boxOf(screen));
    if (screens.empty())
        return WindowPlace{};

    const Wide marginLeft = clampWide(desktop.frame.left, 0, largestMargin);
    const Wide marginTop = clampWide(desktop.frame.top, 0, largestMargin);
    const Wide marginRight = clampWide(desktop.frame.right, 0, largestMargin);
    const Wide marginBottom = clampWide(desktop.frame.bottom, 0, largestMargin);
    const Wide sides = marginLeft + marginRight;
    const Wide ends = marginTop + marginBottom;
    // A frame without a known top still has a title bar to keep on a screen.
    const Wide titleHeight = std::max<Wide>(marginTop, 1);
    const Wide minimumWidth = std::max(desktop.minimumWidth, 1);
    const Wide minimumHeight = std::max(desktop.minimumHeight, 1);

    // The screen the window stands on, judged by the place as the file gives it.
    const Wide givenWidth = std::max<Wide>(place.width, minimumWidth);
    const Wide givenHeight = std::max<Wide>(place.height, minimumHeight);
    const Box givenTitle{place.left, place.top, place.left + givenWidth + sides,
                         place.top + titleHeight};
    const Box givenFrame{place.left, place.top, place.left + givenWidth + sides,
                         place.top + givenHeight + ends};
    // The corner first: a place moved onto a screen keeps its corner there, so it is judged by
    // the same screen when it is fitted again.
    auto rank = [&](const Box& screen) {
        const bool corner = screen.left <= place.left && place.left < screen.right &&
                            screen.top <= place.top && place.top < screen.bottom;
        return std::make_tuple(corner, overlapArea(givenTitle, screen),
                               overlapArea(givenFrame, screen), -distance(givenTitle, screen));
    };
    const Box* chosen = &screens.front();
    for (const auto& screen : screens)
        if (rank(screen) > rank(*chosen))
            chosen = &screen;
    const Box& screen = *chosen;

    WindowPlace fitted;
    fitted.width =
        int(clampWide(place.width, minimumWidth, std::max(minimumWidth, screen.width() - sides)));
    fitted.height = int(
        clampWide(place.height, minimumHeight, std::max(minimumHeight, screen.height() - ends)));

    const Wide frameWidth = fitted.width + sides;
    const Box title{place.left, place.top, place.left + frameWidth, place.top + titleHeight};
    if (covered(title, screens)) {
        fitted.left = place.left;
        fitted.top = place.top;
        return fitted;
    }
    fitted.left = int(frameWidth > screen.width()
                          ? screen.left
                          : clampWide(place.left, screen.left, screen.right - frameWidth));
    fitted.top = int(titleHeight > screen.height()
                         ? screen.top
                         : clampWide(place.top, screen.top, screen.bottom - titleHeight));
    return fitted;
}

} // namespace talvinor::store
