#pragma once

/// Makes ShowMessageBox open real modal message boxes (needs a QApplication).
void InstallWidgetMessageBoxes();
