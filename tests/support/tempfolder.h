/*
 * Gives a test its own directory, removed with its contents when the object goes, and small
 * helpers to place and inspect files in it by name.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A fresh folder per test, standing in for the program folder.
class TempFolder {
public:
    TempFolder() { m_dir.setAutoRemove(true); }
    // The closing slash lets `file` append a name directly.
    QString path() const { return m_dir.path() + u'/'; }
    QString file(const QString& name) const { return path() + name; }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // A file that can't be opened reads as empty; `exists` tells it from one that has no content.
    QByteArray read(const QString& name) const {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString& name) const { return QFile::exists(file(name)); }

private:
    QTemporaryDir m_dir;
};
