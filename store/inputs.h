#pragma once

#include <string>
#include <vector>

namespace talvinor::store {

// Everything the user types or ticks, as the controls hold it, named after the controls. The
// defaults are the designed values. A list holds the control's lines with their trailing
// spaces trimmed: an empty vector is a field without any line, {""} a field whose one line
// is empty.
struct Inputs {
    std::string prefix;
    std::string fond = "0";
    std::string Opic = "0";
    std::string delo = "0";
    std::string list = "0";
    std::vector<std::string> literalist;
    std::vector<std::string> passlist;
    std::vector<std::string> obnlist;
    std::vector<std::string> neobnlist;
    std::vector<std::string> outlist;
    std::vector<std::string> unolist;
    bool toExcel = true;
    bool toWord = true;

    bool operator==(const Inputs&) const = default;
};

// The main window's place: the frame's top-left corner and the window's own size without the
// frame, menu bar included. The defaults are the designed place.
struct WindowPlace {
    int left = 331;
    int top = 71;
    int width = 782;
    int height = 570;

    bool operator==(const WindowPlace&) const = default;
};

} // namespace talvinor::store
