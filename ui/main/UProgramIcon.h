// The program's own icon: a worksheet with an arrow into a database cylinder. It is
// the window icon of every window (the toolkit's logo would stand in for it, in the
// menu bar of a maximised SQL window among other places) and the about box's picture.
#pragma once

#include <QIcon>

// Drawn at the sizes windows and menus ask for (16 to 256 pixels).
QIcon ProgramIcon();
