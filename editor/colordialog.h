#pragma once

#include <functional>

class QColorDialog;
class QWidget;

// The standard colour dialog as the editor and the options dialog use it: the colour passed in is
// preselected, the custom-colour part is open, and the 16 custom colours live as long as the
// process (all black the first time) without ever being written anywhere. Qt keeps custom
// colours of its own in the user's "QtProject" settings; ShowColorDialog neither reads nor
// leaves anything there.
//
// A form calls `int c = ShowColorDialog(c, this);` from a click handler. Tests replace the modal
// loop with SetColorDialogRunner so that nothing blocks.

/// Runs the prepared dialog and says whether the user confirmed it. The default calls exec().
using ColorDialogRunner = std::function<bool(QColorDialog& dialog)>;

/// Replaces the modal loop (tests); an empty function puts exec() back.
void SetColorDialogRunner(ColorDialogRunner runner);

/// Opens the colour dialog over `owner` with `colour` (0x00BBGGRR) preselected. Returns the chosen
/// colour on confirm, else `colour` unchanged.
int ShowColorDialog(int colour, QWidget* owner);

/// The 16 custom colours kept for this process (0x00BBGGRR), as the dialog will show them next.
int CustomDialogColour(int index);
