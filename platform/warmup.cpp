#include "platform/warmup.h"

#include <QDBusConnection>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#if defined(__linux__)
#include <sched.h>
#endif

WarmUpThread::WarmUpThread(std::function<void()> job) : m_job(std::move(job)) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
#if defined(__linux__)
    // A new thread is queued on the processor of the thread that made it. There it either runs
    // first, and the main thread waits, ready to run, until the scheduler moves one of them (on
    // the machines measured it did not for the whole 3 ms of the font configuration's load), or
    // it waits for the main thread to sleep. Either way the two take turns instead of running
    // side by side; so the warm-up starts on another processor, and once there may run anywhere
    // again (threads it starts are not bound either).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
        CPU_ISSET(here, &allowed) && CPU_COUNT(&allowed) > 1) {
        cpu_set_t others = allowed;
        CPU_CLR(here, &others);
        if (pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0)
            m_job = [job = std::move(m_job), allowed] {
                sched_setaffinity(0, sizeof allowed, &allowed);
                job();
            };
    }
#endif
    m_running = pthread_create(&m_thread, &attributes, &WarmUpThread::run, this) == 0;
    pthread_attr_destroy(&attributes);
    // Without a thread the work is done all the same, only not beside the start-up.
    if (!m_running)
        m_job();
}

WarmUpThread::~WarmUpThread() {
    finish();
}

void WarmUpThread::finish() {
    if (m_running)
        pthread_join(m_thread, nullptr);
    m_running = false;
}

void* WarmUpThread::run(void* self) {
    static_cast<WarmUpThread*>(self)->m_job();
    return nullptr;
}

FontConfigWarmUp::FontConfigWarmUp() : WarmUpThread([] { FcInit(); }) {}

SessionBusWarmUp::SessionBusWarmUp(std::function<void()> first)
    : WarmUpThread([first = std::move(first)] {
          if (first)
              first();
          QDBusConnection::sessionBus();
      }) {}

bool DeclareNoSessionBusWithoutOne(const QString& runtimeFolder) {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    if (!runtimeFolder.isEmpty() && QFileInfo::exists(runtimeFolder + QStringLiteral("/bus")))
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return true;
}
