#pragma once

#include "render/labelsnapshot.h"

#include <QString>

#include <optional>

// What the tray says after a snapshot. A snapshot the user asked for says where it went, or that
// it could not be saved and why. The periodic ones are quiet while they succeed; a failing one
// is told once, and then not again until a snapshot has succeeded, so that a full disk does not
// bring a balloon every few minutes.

/// A tray balloon: its title and its text.
struct TrayNotice {
    QString title;
    QString text;
    bool operator==(const TrayNotice&) const = default;
};

class SnapshotNotice {
public:
    /// What to tell of `result`; `manual` when the user asked for the snapshot.
    std::optional<TrayNotice> after(const SnapshotResult& result, bool manual);

private:
    bool m_failureTold = false;
};
