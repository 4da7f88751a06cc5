#ifndef UNITCOE_H
#define UNITCOE_H

// Integer constants shared by the analyser and its graph windows. Kept as
// unscoped enumerators inside namespaces so they read as AxisType::Time and
// still convert to the plain ints the windows store and pass around.

namespace AxisType {
enum : int { Pulse = -1, Time = 0, Voltage = 1, Charge = 2 };
}

namespace Hist2DType {
enum : int { QV = 0, VT = 1, TQ = 2 };
}

// Index of a unit-prefix item in every graph window's prefix combo box.
namespace UnitCoe {
enum : int { Giga = 0, Mega = 1, Kilo = 2, One = 3, Milli = 4, Micro = 5, Nano = 6, Pico = 7 };
}

#endif // UNITCOE_H
