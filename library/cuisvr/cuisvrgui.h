#ifndef CUISVRGUI_H
#define CUISVRGUI_H

// Private to the command-server client: message boxes are only ever shown
// on the GUI thread, whichever thread meets the failure (the library's
// guithread.h, under the client's own names).

#include "guithread.h"

namespace cuisvr {

using vossig::onGuiThread;
using vossig::showOnGuiThread;
using vossig::widgetApp;

} // namespace cuisvr

#endif // CUISVRGUI_H
