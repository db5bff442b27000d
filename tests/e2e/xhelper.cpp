// Small X clients the real-window tests need and no packaged tool offers.
//   test_e2e_xhelper plainwindow X Y W H   a plain managed window that prints "ready ID" once
//                                          mapped and "press BUTTON X Y" for every button press
//                                          (with "desktop" after H: of the desktop type, as a
//                                          desktop shell's background window)
//   test_e2e_xhelper compositor            exits 0 while a compositing manager owns its selection
//   test_e2e_xhelper inputshape WINDOW     prints the rectangles of the window's input shape,
//                                          "X Y W H" a line, relative to the window

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int plainWindow(Display* d, int x, int y, int w, int h, bool desktop) {
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs;
    attrs.background_pixel = WhitePixel(d, screen);
    attrs.event_mask = ButtonPressMask | StructureNotifyMask | FocusChangeMask;
    const Window win =
        XCreateWindow(d, RootWindow(d, screen), x, y, w, h, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attrs);
    XStoreName(d, win, "plain");
    // Where the window manager would otherwise place it somewhere of its choosing.
    XSizeHints hints;
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(d, win, &hints);
    if (desktop) {
        const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(d, win, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    }
    XMapWindow(d, win);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify)
            std::printf("ready %lu\n", win);
        else if (ev.type == ButtonPress)
            std::printf("press %u %d %d\n", ev.xbutton.button, ev.xbutton.x_root,
                        ev.xbutton.y_root);
        std::fflush(stdout);
    }
}

int compositor(Display* d) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.c_str(), False);
    return XGetSelectionOwner(d, selection) != None ? 0 : 1;
}

int inputShape(Display* d, Window window) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, window, ShapeInput, &count, &ordering);
    for (int i = 0; i < count; ++i)
        std::printf("%d %d %u %u\n", rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 3;
    if ((argc == 6 || (argc == 7 && std::strcmp(argv[6], "desktop") == 0)) &&
        std::strcmp(argv[1], "plainwindow") == 0)
        return plainWindow(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]), argc == 7);
    if (argc == 2 && std::strcmp(argv[1], "compositor") == 0)
        return compositor(d);
    if (argc == 3 && std::strcmp(argv[1], "inputshape") == 0)
        return inputShape(d, Window(std::strtoul(argv[2], nullptr, 0)));
    std::fprintf(stderr,
                 "usage: %s plainwindow X Y W H [desktop] | compositor | inputshape WINDOW\n",
                 argv[0]);
    return 2;
}
