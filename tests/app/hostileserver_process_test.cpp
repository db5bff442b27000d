// The built program against a hostile server on loopback: a flood of readings, each with a
// temperature of its own, and of template requests. The program must neither rewrite its
// registry file for every reading nor answer every request, and still keep the newest reading
// when it ends.
#include "tests/support/processcheck.h"
#include "tests/support/programenvironment.h"
#include "tests/support/tempfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A UDP socket on loopback standing in for the temperature server.
class LoopbackServer {
public:
    LoopbackServer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
    }
    ~LoopbackServer() { ::close(m_fd); }
    int port() const { return m_port; }

    // The next datagram within `timeoutMs`; the sender is remembered as the client.
    std::optional<QByteArray> receive(int timeoutMs) {
        QElapsedTimer t;
        t.start();
        do {
            char buffer[2048];
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got =
                ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got >= 0) {
                if (from.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
                    m_client = from;
                return QByteArray(buffer, int(got));
            }
            std::this_thread::sleep_for(1ms);
        } while (t.elapsed() < timeoutMs);
        return std::nullopt;
    }
    void send(const QByteArray& bytes) {
        ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&m_client), sizeof m_client);
    }
    bool hasClient() const { return m_client.sin_port != 0; }

private:
    int m_fd = -1;
    int m_port = 0;
    sockaddr_in m_client{};
};

// Where the registry file is and when it was last replaced: a new inode or a new time.
struct FileStamp {
    ino_t inode = 0;
    timespec changed{};
    bool operator!=(const FileStamp& o) const {
        return inode != o.inode || changed.tv_sec != o.changed.tv_sec ||
               changed.tv_nsec != o.changed.tv_nsec;
    }
};

FileStamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mtim};
}

} // namespace

TEST(HostileServer, AFloodOfReadingsAndRequestsIsStoredAndAnsweredInMeasure) {
    TempFolder root;
    QFile::copy(QStringLiteral(QUILLON_EXE), root.file("quillon"));
    QFile::setPermissions(root.file("quillon"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(root.path()).mkdir(QStringLiteral("ScrShots"));
    QDir(root.path()).mkdir(QStringLiteral("home"));
    LoopbackServer server;
    root.write("Quillon.ini",
               QStringLiteral("[General]\r\nVerChk=0\r\nShow=1\r\nProvIP0=127.0.0.1:%1\r\n")
                   .arg(server.port())
                   .toLatin1());
    const QString registry = root.file("home/config/Quillon/registry.ini");

    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment(root.file("home")));
    p.start(root.file("quillon"), {});
    ASSERT_TRUE(p.waitForStarted(5000));
    struct Ender {
        QProcess& p;
        ~Ender() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
        }
    } ender{p};

    // The first poll names the client's address.
    const auto poll = server.receive(15000);
    ASSERT_TRUE(poll && poll->startsWith("tx")) << "no poll from the program";
    ASSERT_TRUE(server.hasClient());

    // Three seconds of a reading and a template request every millisecond or so, bounded.
    int writes = 0;
    int templateAnswers = 0;
    FileStamp last = stampOf(registry);
    QByteArray newest;
    QElapsedTimer flood;
    flood.start();
    for (int i = 0; i < 3000 && flood.elapsed() < 3000; ++i) {
        newest = QByteArray::number(i) + ".5";
        server.send("24.10.2012 18:40 " + newest);
        server.send("dmc@Zq1(");
        while (const auto reply = server.receive(0))
            templateAnswers += reply->startsWith("dmc@Zq1(");
        if (const FileStamp now = stampOf(registry); now != last) {
            ++writes;
            last = now;
        }
        std::this_thread::sleep_for(1ms);
    }
    const qint64 floodMs = flood.elapsed();
    std::this_thread::sleep_for(200ms);
    while (const auto reply = server.receive(0))
        templateAnswers += reply->startsWith("dmc@Zq1(");
    if (stampOf(registry) != last)
        ++writes;

    std::printf("%d registry writes and %d template answers in %lld ms of flood\n", writes,
                templateAnswers, static_cast<long long>(floodMs));
    // The first reading at once and then one every 10 s, each store a write of "Temper" and one
    // of "Time"; one answer a second.
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 2 * (1 + int(floodMs / 10000)));
    EXPECT_GE(templateAnswers, 1);
    EXPECT_LE(templateAnswers, 1 + int(floodMs / 1000) + 1);

    ASSERT_TRUE(catchesSignal(p.processId(), SIGTERM));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    QFile stored(registry);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    // The newest the program took in, which is the last sent unless the flood outran it.
    EXPECT_TRUE(text.contains("Temper=")) << text.toStdString();
    const qsizetype at = text.indexOf("Temper=") + 7;
    QByteArray value = text.mid(at, text.indexOf('\r', at) - at);
    value.replace('"', QByteArray());
    EXPECT_GE(value.toDouble(), newest.toDouble() - 50) << text.toStdString();
}
