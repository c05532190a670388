// Test rows run on a screen of a given device pixel ratio, as an author's desktop scales the
// program (QT_SCALE_FACTOR, a fractional scale): the whole process then has that ratio, its
// windows, its pictures and its fonts alike, which no setting inside a running process gives.
#pragma once

#include <QList>

class QWidget;

namespace morvane::test {

// The device pixel ratio of the process's screen.
qreal screenRatio();

// Whether the current test row is to be run here: true when the process's screen has `ratio`.
// Otherwise the row is run in a copy of the test program started on a screen of that ratio, its
// failure failing this row with what the copy said, and false is returned.
bool runsOnScreenOfRatio(qreal ratio);

// Whether the window holding the widgets shows of each, as its repaints left it piece by piece,
// what a frame of the whole window draws now, in device pixels: a window drawn in parts across
// frames must show what a frame of the whole draws. The widgets share one window.
bool showsAFreshFrame(const QList<QWidget *> &widgets);

} // namespace morvane::test
