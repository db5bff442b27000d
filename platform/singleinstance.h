#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running program per settings file. Two copies on one settings file would both poll the
// server, both show a label and a tray icon, and both write the file. The first start holds a
// lock named after the settings file's canonical path and listens on a local socket of the
// same name; a later start with that settings file asks it to show its label and ends. Another
// settings file (another portable copy) is another program. A lock left by a copy that crashed
// is taken over: QLockFile sees that its process is gone.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// What claim() found.
    enum class Claim {
        First,   ///< this start holds the lock: it runs, and listen() is to follow
        Handed,  ///< a running copy was asked to show its label: this start ends
        Silent,  ///< a running copy holds the lock but never answered: this start ends
        Unlocked ///< the lock could not be made (no runtime folder, say): this start runs alone
    };

    /// The guard of `settingsFile`; the lock and the socket go to `runtimeFolder` (the user's
    /// runtime folder when empty).
    explicit SingleInstance(const QString& settingsFile, const QString& runtimeFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Takes the lock, or hands the start to the copy that holds it. A copy that holds the lock
    /// but does not answer yet (it is still starting) is asked again for a few seconds.
    Claim claim();
    /// Starts answering later starts; each of them emits showRequested. Called once this copy
    /// can show its label.
    bool listen();

    /// The name shared by the lock and the socket, from the settings file's canonical path.
    static QString KeyFor(const QString& settingsFile);
    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }

    /// How long a later start waits for the running copy to answer.
    static constexpr int kAnswerWaitMs = 5000;

signals:
    /// A later start with the same settings file asked for the label.
    void showRequested();

private:
    bool askRunningCopy();

    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
