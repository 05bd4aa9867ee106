#pragma once

#include <functional>

class QWidget;

namespace talvinor::app {

// Runs the task once, after the widget's first paint has been shown: posted from that paint,
// it runs when the event loop next turns, once the frame has gone to the screen. What the
// first frame does not show waits here instead of delaying it. The task is dropped with the
// widget if it goes before that.
void afterFirstPaint(QWidget& widget, std::function<void()> task);

} // namespace talvinor::app
