#include "net/notifybackend.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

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
