#pragma once

#include <xcb/xcb.h>

namespace X11Window {

/// Qt's connection to the X server, or null where the program talks to none.
xcb_connection_t* connection();

/// Sends the requests buffered on `c` now, unless a RequestBatch is open: then its close does.
void flushRequests(xcb_connection_t* c);

} // namespace X11Window
