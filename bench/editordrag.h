#pragma once

#include "render/labelstyle.h"

// The "editor drag" case of the redraw benchmark: slider drags replayed through the appearance
// editor's own handlers, each step redrawing the label as the program does.

/// Prints median and 99th percentile per step for each kind of slider, next to clearing and
/// presenting a surface of the same size measured in the same run. Needs a QApplication. Only the
/// drags whose name contains `only` run when it is not empty. With `pauseMs` the steps come that
/// many milliseconds apart, as the mouse moves of a drag do, and the program idles between them.
void RunEditorDragBench(const LabelStyle& textured, int rounds, const QString& only = {},
                        int pauseMs = 0);
