#pragma once

class QWidget;

namespace kiv {

// Where top-level windows first appear. Both place the window's frame, so that its title bar
// is on the screen whatever the window manager's gravity, and keep it on the screen's
// available area; a window larger than that area starts at its top-left corner.

// In the middle of the screen the window is on.
void centreOnScreen(QWidget& window);
// In the middle of `over`, as a dialog of that window is.
void placeOver(QWidget& window, const QWidget& over);

}  // namespace kiv
