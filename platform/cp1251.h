#pragma once

#include <QByteArray>
#include <QString>

// The one 8-bit character set of the settings file, templates and the wire protocol.
// Every byte decodes to a character, so any byte sequence survives a decode/encode round trip.

/// Decodes Windows-1251 bytes to text.
QString fromCp1251(const QByteArray& bytes);

/// Encodes text as Windows-1251; characters the code page lacks become '?',
/// as the Windows conversion with its default character does.
QByteArray toCp1251(const QString& text);
