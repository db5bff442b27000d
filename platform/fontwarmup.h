#pragma once

#include <thread>

// Loading the font configuration (parsing its files, mapping its caches) is the largest single
// cost of drawing the first label, and it depends on nothing the application object sets up.
// Started first thing in main(), it runs while the application object connects to the window
// system; the first font lookup then finds it done.

/// Runs the font configuration's start-up on a thread of its own for as long as it lives;
/// `finish()` (or the destructor) waits for it. Create it before the application object and
/// finish it before the first font is used.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    void finish();

private:
    std::thread m_thread;
};
