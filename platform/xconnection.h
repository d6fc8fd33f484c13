// Short-lived connections to the X server for queries made off Qt's own
// connection (outputs, windows of a process, the compositing manager).
#pragma once

typedef struct _XDisplay Display;

namespace OstPlatform {

// A new connection to the X server of $DISPLAY, null when there is none.
// Close it with XCloseDisplay as usual.
//
// The X extension library keeps one table of the connections its extensions
// were used on and frees it when the last of them closes; another thread that
// is at that moment using an extension on a connection of its own writes into
// the freed table. The first call therefore opens one more connection, uses
// an extension on it and keeps it for the rest of the process, so the table
// is never freed while the program runs.
Display* openXConnection();

}  // namespace OstPlatform
