// Paints the root window of $DISPLAY in one colour the way desktop wallpaper setters do: a
// pixmap as root background, published in _XROOTPMAP_ID so that a compositor draws it too
// (a plain background colour is invisible to xcompmgr, which then shows grey).
// Usage: test_e2e_rootcolour RRGGBB

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RRGGBB\n", argv[0]);
        return 2;
    }
    const unsigned long rgb = std::strtoul(argv[1], nullptr, 16);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    // The pixmap must outlive this process.
    XSetCloseDownMode(d, RetainPermanent);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const int w = DisplayWidth(d, screen);
    const int h = DisplayHeight(d, screen);
    const Pixmap pm = XCreatePixmap(d, root, w, h, DefaultDepth(d, screen));
    XGCValues v;
    v.foreground = rgb; // TrueColor 24-bit: 0xRRGGBB is the pixel value
    GC gc = XCreateGC(d, pm, GCForeground, &v);
    XFillRectangle(d, pm, gc, 0, 0, w, h);
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pm);
    XClearWindow(d, root);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const Atom a = XInternAtom(d, name, False);
        XChangeProperty(d, root, a, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pm), 1);
    }
    XCloseDisplay(d);
    return 0;
}
