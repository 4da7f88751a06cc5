#ifndef VOSSIGGLOBAL_H
#define VOSSIGGLOBAL_H

// Every public header of the library includes this for the export macro.
#include "vossig_export.h"

#endif // VOSSIGGLOBAL_H
