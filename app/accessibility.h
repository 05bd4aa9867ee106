#pragma once

class QWidget;

namespace talvinor::app {

// Leaves the hidden controls of a container out of the accessibility tree, as they are out
// of the window: Qt lists hidden children too, only marked as invisible, and a screen reader
// may read them out. A control counts again as soon as it is shown.
void leaveHiddenOutOfAccessibility(QWidget& container);

} // namespace talvinor::app
