#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";
// A running copy that has not answered is asked again this often.
constexpr int kRetryMs = 100;

// The path that names the same file however it was reached (a link to the folder, "..", a
// relative start). A file not written yet is named through its folder.
QString canonicalPath(const QString& file) {
    const QFileInfo info(file);
    const QString existing = info.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFile, const QString& runtimeFolder,
                               QObject* parent)
    : QObject(parent) {
    QString folder = runtimeFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    m_base = folder + KeyFor(settingsFile);
}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

QString SingleInstance::KeyFor(const QString& settingsFile) {
    // Hashed, so that a deep folder cannot make the socket's path longer than a socket address
    // holds, and the name says nothing of the user's folders.
    const QByteArray digest =
        QCryptographicHash::hash(canonicalPath(settingsFile).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillon-") + QString::fromLatin1(digest.toHex().left(16));
}

SingleInstance::Claim SingleInstance::claim() {
    const QString folder = QFileInfo(m_base).absolutePath();
    if (!QDir().mkpath(folder))
        return Claim::Unlocked;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A program runs for weeks: only a holder whose process is gone makes the lock stale, never
    // its age.
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(kAnswerWaitMs);
    for (;;) {
        if (m_lock->tryLock(0))
            return Claim::First;
        if (m_lock->error() != QLockFile::LockFailedError)
            return Claim::Unlocked;
        if (askRunningCopy())
            return Claim::Handed;
        if (deadline.hasExpired())
            return Claim::Silent;
        QThread::msleep(kRetryMs);
    }
}

bool SingleInstance::askRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kRetryMs * 5))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerWaitMs))
        return false;
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerWaitMs);
    while (!answer.endsWith('\n') && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answer += socket.readAll();
    return answer == kShownAnswer;
}

bool SingleInstance::listen() {
    if (m_server || !m_lock || !m_lock->isLocked())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a copy that crashed: the lock says nobody listens on it.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                const QByteArray request = peer->readLine();
                if (request == kShowRequest) {
                    emit showRequested();
                    peer->write(kShownAnswer);
                }
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}
