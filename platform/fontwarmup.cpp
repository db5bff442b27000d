/*
 * Runs FcInit() on its own thread; finish() may be called repeatedly, joining once.
 */
#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp() : m_thread([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() {
    finish();
}

void FontConfigWarmUp::finish() {
    if (m_thread.joinable())
        m_thread.join();
}
