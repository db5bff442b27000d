#include "platform/warmup.h"

#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

WarmUpThread::WarmUpThread(std::function<void()> job) : m_thread(std::move(job)) {}

WarmUpThread::~WarmUpThread() {
    finish();
}

void WarmUpThread::finish() {
    if (m_thread.joinable())
        m_thread.join();
}

FontConfigWarmUp::FontConfigWarmUp() : WarmUpThread([] { FcInit(); }) {}

SessionBusWarmUp::SessionBusWarmUp() : WarmUpThread([] { QDBusConnection::sessionBus(); }) {}
