#pragma once

#include <QByteArray>

#include <optional>

/// The first decimal number written in `text` ("temp: -3.25 C" gives −3.25; "1e3" gives 1000),
/// or nothing when there is none. A sign counts only when it touches the digits.
std::optional<double> FirstNumberOf(const QByteArray& text);
