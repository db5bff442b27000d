#pragma once

#include <QStringList>

class QListWidget;

// The font families the editor offers: every installed family that has a bold italic face, in
// case-insensitive alphabetical order. The renderer falls back to another style of a family by
// itself, so a family without bold italic would draw differently from what the boxes say.

/// The families, sorted.
QStringList BoldItalicFamilies();

/// Fills `Lst` with BoldItalicFamilies().
void FontListing(QListWidget& Lst);

/// The caption of `lblFntNum` for list row `row` (from 0) of `count` entries: «12/87».
QString FontNumberText(int row, int count);
