#pragma once

#include <QString>

// The correction spinner of the options dialog: a small vertical scroll bar whose top end is the
// largest correction. Spin value v (-201 at the top .. -1 at the bottom) stands for the correction
// (-v - 101) / 10, so +10.0 at the top, 0.0 at -101 and -10.0 at the bottom, in steps of 0.1.

inline constexpr int kCorrectionSpinMinimum = -201;
inline constexpr int kCorrectionSpinMaximum = -1;
inline constexpr int kCorrectionSpinSmallStep = 1;
inline constexpr int kCorrectionSpinLargeStep = 5;

/// The correction a spin value stands for.
double CorrectionForSpin(int spinValue);

/// The spin value that shows `correction`: -(c x 10) - 101 taken to the nearest integer. A
/// correction beyond +-10 (possible through the registry) puts the spinner at its nearest end.
int SpinForCorrection(double correction);

/// Whether the spinner can show `correction` (within -10.0 .. +10.0).
bool CorrectionFitsSpinner(double correction);

/// The correction as the dialog shows it: one decimal, always with a point, whatever the
/// desktop's number format («-1.5», "0.0", «10.0»).
QString CorrectionCaption(double correction);

/// The number a caption of CorrectionCaption stands for ("." as the decimal separator).
double CorrectionFromCaption(const QString& caption);
