#include "net/notifybackend.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

class QtNotifierBackend : public modSocketRouter::NotificationBackend {
public:
    QtNotifierBackend() : m_context(new QObject) {}
    ~QtNotifierBackend() override {
        for (auto& [fd, n] : m_notifiers)
            release(n);
        m_context->deleteLater();
    }

    bool watch(int fd) override {
        Pair p;
        p.read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, m_context);
        p.write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, m_context);
        p.read->setEnabled(false);
        p.write->setEnabled(false);
        QObject::connect(p.read, &QSocketNotifier::activated, m_context,
                         [fd] { modSocketRouter::SocketReady(fd, true, false); });
        QObject::connect(p.write, &QSocketNotifier::activated, m_context,
                         [fd] { modSocketRouter::SocketReady(fd, false, true); });
        m_notifiers[fd] = p;
        return true;
    }

    void unwatch(int fd) override {
        auto it = m_notifiers.find(fd);
        if (it == m_notifiers.end())
            return;
        release(it->second);
        m_notifiers.erase(it);
    }

    void setInterest(int fd, bool read, bool write) override {
        auto it = m_notifiers.find(fd);
        if (it == m_notifiers.end())
            return;
        if (it->second.read)
            it->second.read->setEnabled(read);
        if (it->second.write)
            it->second.write->setEnabled(write);
    }

    void wake() override {
        // Called from a lookup worker while the router holds the lookup queue's lock, so the
        // context cannot be released meanwhile.
        QMetaObject::invokeMethod(
            m_context, [] { modSocketRouter::DeliverLookupCompletions(); }, Qt::QueuedConnection);
    }

private:
    struct Pair {
        QPointer<QSocketNotifier> read;
        QPointer<QSocketNotifier> write;
    };

    // The notifier may be the one whose activation is running, so it goes later; disabled now,
    // it no longer watches the descriptor, which is about to be closed.
    static void release(Pair& p) {
        for (QSocketNotifier* n : {p.read.data(), p.write.data()}) {
            if (!n)
                continue;
            n->setEnabled(false);
            n->disconnect();
            n->setParent(nullptr);
            n->deleteLater();
        }
    }

    QObject* m_context;
    std::map<int, Pair> m_notifiers;
};

} // namespace

std::unique_ptr<modSocketRouter::NotificationBackend> MakeQtNotifierBackend() {
    return std::make_unique<QtNotifierBackend>();
}

PollBackend::PollBackend() = default;

PollBackend::~PollBackend() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

int PollBackend::start() {
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return m_wakeFd < 0 ? modSocketRouter::WinsockErrorFromErrno(errno) : 0;
}

bool PollBackend::watch(int fd) {
    m_interest[fd] = Interest{};
    return true;
}

void PollBackend::unwatch(int fd) {
    m_interest.erase(fd);
}

void PollBackend::setInterest(int fd, bool read, bool write) {
    auto it = m_interest.find(fd);
    if (it != m_interest.end())
        it->second = {read, write};
}

void PollBackend::wake() {
    quint64 one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

bool PollBackend::pumpOnce(int timeoutMs) {
    std::vector<pollfd> fds;
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (auto& [fd, in] : m_interest) {
        if (!in.read && !in.write)
            continue; // poll would report hang-ups even with no events asked for
        short events = 0;
        if (in.read)
            events |= POLLIN;
        if (in.write)
            events |= POLLOUT;
        fds.push_back({fd, events, 0});
    }
    int n = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (n <= 0)
        return false;
    bool any = false;
    if (fds[0].revents & POLLIN) {
        quint64 count;
        (void)!::read(m_wakeFd, &count, sizeof count);
        modSocketRouter::DeliverLookupCompletions();
        any = true;
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        short r = fds[i].revents;
        if (!r)
            continue;
        // Interests may have changed while an earlier descriptor was handled; the router
        // checks them again.
        auto it = m_interest.find(fds[i].fd);
        if (it == m_interest.end())
            continue;
        bool writable = it->second.write && (r & (POLLOUT | POLLERR | POLLHUP));
        bool readable = it->second.read && (r & (POLLIN | POLLERR | POLLHUP));
        if (writable || readable) {
            modSocketRouter::SocketReady(fds[i].fd, readable, writable);
            any = true;
        }
    }
    return any;
}
