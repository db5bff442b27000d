#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// The rule that keeps a window from being lost off-screen: the part of it that the user sees
// must lie whole on the available area of one screen. Plain geometry, so that it can be checked
// on any table of screen layouts without a display.

/// How far a window must move so that `visible` (its visible part, in desktop coordinates) lies
/// fully on one of `areas` (the screens' available areas). Zero when it already does, or when
/// there are no areas. Otherwise the nearest area is chosen (the one overlapping it most, else
/// the one closest to it) and the part is moved the shortest way into it; a part larger than the
/// area keeps its top-left corner on the area.
QPoint KeepOnScreenOffset(const QRect& visible, const QList<QRect>& areas);
