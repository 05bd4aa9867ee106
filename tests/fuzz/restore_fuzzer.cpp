// The restore of a working file as the window applies it: the bytes are read into the inputs
// and the window's place, and the place is fitted to a desktop that the input's last bytes
// describe (screens, frame, minimum size). Nothing crashes; the heap that the restore holds at
// once and what it keeps grow with the file, not with what its numbers ask for; the fitted
// size lies between the minimum and the largest screen, the title bar starts on a screen and
// either lies on the screens or starts at the left edge of one narrower than the frame; and
// where no two screens overlap, the size fits the screen under the title bar's corner and a
// fitted place fits again unchanged.
#include "fuzz_support.h"
#include "store/property_store.h"
#include "store/window_place.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

using namespace talvinor;
using fuzz::check;
using Wide = std::int64_t;

// The heap one restore may hold at once: a fixed allowance and a share of the file's size.
// The document keeps a record per line, so a file of 2-byte lines takes 16 bytes per byte.
constexpr std::size_t heapPerByte = 24;
constexpr std::size_t heapAllowance = 64 * 1024;
// What the restored inputs may keep: a text's bytes grow by half from UTF-16, and every line
// costs a string, for an item line of 7 bytes ("Item0=" and LF) or a missing item's allowance
// of 8.
constexpr std::size_t keptPerByte = 11;
constexpr std::size_t keptAllowance = 64;

// What the restored inputs keep: the bytes of every text and line and a string per line.
std::size_t keptBytes(const store::Inputs& inputs) {
    std::size_t bytes = 0;
    for (const auto* text :
         {&inputs.prefix, &inputs.fond, &inputs.Opic, &inputs.delo, &inputs.list})
        bytes += text->size();
    for (const auto* lines : {&inputs.literalist, &inputs.passlist, &inputs.obnlist,
                              &inputs.neobnlist, &inputs.outlist, &inputs.unolist})
        for (const auto& line : *lines)
            bytes += line.size() + sizeof(std::string);
    return bytes;
}

// A coordinate or a size: mostly of a real desktop, now and then any number at all.
int number(FuzzedDataProvider& in, int low, int high) {
    return in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(low, high);
}

store::Desktop desktopFrom(FuzzedDataProvider& in) {
    store::Desktop desktop;
    const auto screens = in.ConsumeIntegralInRange<std::size_t>(0, 5);
    for (std::size_t i = 0; i < screens; ++i)
        desktop.screens.push_back({number(in, -4000, 4000), number(in, -4000, 4000),
                                   number(in, -10, 4000), number(in, -10, 4000)});
    desktop.frame = {number(in, -2, 40), number(in, -2, 40), number(in, -2, 40),
                     number(in, -2, 40)};
    desktop.minimumWidth = number(in, -10, 5000);
    desktop.minimumHeight = number(in, -10, 5000);
    return desktop;
}

struct Box {
    Wide left, top, right, bottom;
};

Box boxOf(const store::DesktopRect& r) {
    return {r.left, r.top, Wide(r.left) + r.width, Wide(r.top) + r.height};
}

bool nonEmpty(const Box& b) {
    return b.right > b.left && b.bottom > b.top;
}

bool holdsPoint(const Box& b, Wide x, Wide y) {
    return b.left <= x && x < b.right && b.top <= y && y < b.bottom;
}

bool overlap(const Box& a, const Box& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

Wide margin(int m) {
    return std::clamp<Wide>(m, 0, 1 << 16);
}

std::string describe(const store::WindowPlace& p) {
    return std::to_string(p.left) + "," + std::to_string(p.top) + " " + std::to_string(p.width) +
           "x" + std::to_string(p.height);
}

void checkFitted(const store::WindowPlace& given, const store::WindowPlace& fitted,
                 const store::Desktop& desktop) {
    std::vector<Box> screens;
    for (const auto& s : desktop.screens)
        if (nonEmpty(boxOf(s)))
            screens.push_back(boxOf(s));
    if (screens.empty()) {
        check(fitted == store::WindowPlace{}, "without screens the place is not the designed one");
        return;
    }
    const Wide sides = margin(desktop.frame.left) + margin(desktop.frame.right);
    const Wide ends = margin(desktop.frame.top) + margin(desktop.frame.bottom);
    const Wide minimumWidth = std::max(desktop.minimumWidth, 1);
    const Wide minimumHeight = std::max(desktop.minimumHeight, 1);
    Wide widest = 0;
    Wide tallest = 0;
    for (const auto& s : screens) {
        widest = std::max(widest, s.right - s.left);
        tallest = std::max(tallest, s.bottom - s.top);
    }
    const auto detail = describe(given) + " -> " + describe(fitted);
    check(fitted.width >= minimumWidth && fitted.height >= minimumHeight, "below the minimum",
          detail);
    check(fitted.width <= std::max(minimumWidth, widest - sides) &&
              fitted.height <= std::max(minimumHeight, tallest - ends),
          "larger than every screen", detail);

    // The title bar's corner lies on a screen; a title bar whose far corner is off every
    // screen starts at the left edge of a screen too narrow for it, or at the top edge of one
    // too low.
    const Wide frameWidth = fitted.width + sides;
    const Wide titleHeight = std::max<Wide>(margin(desktop.frame.top), 1);
    const auto home = std::find_if(screens.begin(), screens.end(), [&](const Box& s) {
        return holdsPoint(s, fitted.left, fitted.top);
    });
    check(home != screens.end(), "the title bar starts off every screen", detail);
    const bool farEndOn = std::any_of(screens.begin(), screens.end(), [&](const Box& s) {
        return holdsPoint(s, fitted.left + frameWidth - 1, fitted.top + titleHeight - 1);
    });
    if (!farEndOn)
        check(std::any_of(screens.begin(), screens.end(),
                          [&](const Box& s) {
                              const bool narrow =
                                  s.left == fitted.left && s.right - s.left < frameWidth;
                              const bool low =
                                  s.top == fitted.top && s.bottom - s.top < titleHeight;
                              return (narrow || low) && holdsPoint(s, fitted.left, fitted.top);
                          }),
              "the title bar ends off every screen", detail);

    bool apart = true;
    for (std::size_t i = 0; i < screens.size(); ++i)
        for (std::size_t j = i + 1; j < screens.size(); ++j)
            apart = apart && !overlap(screens[i], screens[j]);
    // Screens apart, the screen under the corner is the one the size was fitted to.
    if (apart)
        check(fitted.width <= std::max(minimumWidth, home->right - home->left - sides) &&
                  fitted.height <= std::max(minimumHeight, home->bottom - home->top - ends),
              "larger than the screen it stands on", detail);
    if (apart) {
        const auto again = store::fittedPlace(fitted, desktop);
        std::string screensText;
        for (const auto& s : desktop.screens)
            screensText += " [" + std::to_string(s.left) + "," + std::to_string(s.top) + " " +
                           std::to_string(s.width) + "x" + std::to_string(s.height) + "]";
        check(again == fitted, "a fitted place moves again",
              detail + " -> " + describe(again) + " on" + screensText + " frame " +
                  std::to_string(desktop.frame.left) + "," + std::to_string(desktop.frame.top) +
                  "," + std::to_string(desktop.frame.right) + "," +
                  std::to_string(desktop.frame.bottom) + " minimum " +
                  std::to_string(desktop.minimumWidth) + "x" +
                  std::to_string(desktop.minimumHeight));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The desktop from the input's end, the working file from the rest.
    const store::Desktop desktop = desktopFrom(in);
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
    const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    store::SessionFile session;
    fuzz::HeapWatch::start();
    store::restoreFromBytes(file, session);
    const std::size_t peak = fuzz::HeapWatch::peak();
    check(peak <= heapAllowance + heapPerByte * file.size(), "the restore's heap outgrows the file",
          std::to_string(peak) + " bytes at once for a file of " + std::to_string(file.size()));
    check(keptBytes(session.inputs) <= keptAllowance + keptPerByte * file.size(),
          "the inputs outgrow the file",
          std::to_string(keptBytes(session.inputs)) + " bytes from " + std::to_string(file.size()));

    checkFitted(session.place, store::fittedPlace(session.place, desktop), desktop);
    return 0;
}
