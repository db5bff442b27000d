// Time from exec to the first frame on screen, for the label program and for Qt's minimal widget
// program as the floor, started alternately on the X display of $DISPLAY.
//
//   startup_probe ROUNDS PROGRAM FLOOR [program arguments...]
//
// The probe watches the root window for new top-level windows and puts a damage monitor on each
// as it is created; the first damage report of a window of the started process is its first
// frame. The program is then ended with SIGTERM. Prints every round, the medians and the ratio.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Starts `argv`, returns the milliseconds until the first damage of one of its windows, or a
// negative number when none came within ten seconds.
double timeToFirstFrame(Display* dpy, int damageEvent, std::vector<char*> argv) {
    XSync(dpy, True); // forget what earlier rounds left in the queue
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = nowMs();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    std::vector<Damage> damages;
    double result = -1;
    const int fd = ConnectionNumber(dpy);
    while (result < 0 && nowMs() - start < 10000) {
        if (!XPending(dpy)) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == CreateNotify) {
            damages.push_back(XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty));
            XFlush(dpy);
        } else if (ev.type == damageEvent + XDamageNotify) {
            result = nowMs() - start;
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The windows are gone with the process; their damage objects go with them, but an X error
    // for a damage of a destroyed window must not end the probe.
    return result;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_probe ROUNDS PROGRAM FLOOR [program arguments...]\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "startup_probe: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    std::vector<char*> program(argv + 2, argv + 3);
    program.insert(program.end(), argv + 4, argv + argc);
    std::vector<char*> floorProgram{argv[3]};
    std::vector<double> ours, floor;
    for (int r = 0; r < rounds; ++r) {
        const double a = timeToFirstFrame(dpy, damageEvent, program);
        const double b = timeToFirstFrame(dpy, damageEvent, floorProgram);
        std::printf("round %2d: program %7.1f ms, floor %7.1f ms\n", r + 1, a, b);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "startup_probe: no frame within ten seconds\n");
            return 1;
        }
        ours.push_back(a);
        floor.push_back(b);
    }
    const double mo = median(ours), mf = median(floor);
    std::printf("\nmedian of %d: program %.1f ms, Qt's minimal widget program %.1f ms\n", rounds,
                mo, mf);
    std::printf("ratio %.2f (target <= 1.50), program %s 100 ms\n", mo / mf,
                mo < 100 ? "under" : "NOT under");
    XCloseDisplay(dpy);
    return 0;
}
