/*
 * Gives each histogram window the labels, unit prefixes and title of its kind, looked up by its
 * axis type in a fixed preset table. It also turns every tick of its update timer, and every
 * showing, into one request for new data. The request carries the window and its axis type, so a
 * single receiver can serve every window.
 */
#include "tarvel1ddialog.h"

#include "unitcoe.h"

#include <QString>

namespace {

// Axis names, units, prefixes and title of one kind of histogram.
struct Preset
{
    int axisType;
    const char *xName;
    const char *yName;
    const char *xUnit;
    const char *yUnit;
    int xPrefix;
    int yPrefix;
    const char *title;
};

// One row per AxisType value. A window whose axis type has no row keeps whatever labels it had,
// since the loop below finds no match, but it is still asked for data.
const Preset presets[] = {
    { AxisType::Charge, "Charge", "Count", "C", "", UnitCoe::Pico, UnitCoe::One, "Charge Histogram" },
    { AxisType::Voltage, "Voltage", "Count", "V", "", UnitCoe::Milli, UnitCoe::One, "Voltage Histogram" },
    { AxisType::Time, "Time", "Count", "s", "", UnitCoe::Nano, UnitCoe::One, "Time Histogram" },
    { AxisType::Pulse, "Time", "Voltage", "s", "V", UnitCoe::Nano, UnitCoe::Milli, "Pulse" },
};

} // namespace

Tarvel1DDialog::Tarvel1DDialog(int axis_type, QWidget *parent) : Hist1DDialog(parent), axisType(axis_type)
{
    // Each tick of updateTimer sends the same request that a showing sends.
    connect(&updateTimer, &QTimer::timeout, this, &Tarvel1DDialog::requireGraphUpdating);
}

Tarvel1DDialog::~Tarvel1DDialog() = default;

void Tarvel1DDialog::requireGraphUpdating()
{
    emit graphUpdatingRequired(this, axisType);
}

// Runs on every show, so a window shown again gets its kind's labels back and
// the whole data range in view.
void Tarvel1DDialog::showEvent(QShowEvent *event)
{
    Hist1DDialog::showEvent(event);
    for (const Preset &p : presets) {
        if (p.axisType != axisType)
            continue;
        setXName(QString::fromLatin1(p.xName));
        setYName(QString::fromLatin1(p.yName));
        setXUnit(QString::fromLatin1(p.xUnit));
        setYUnit(QString::fromLatin1(p.yUnit));
        setXUnitPrefix(p.xPrefix);
        setYUnitPrefix(p.yPrefix);
        setTitle(QString::fromLatin1(p.title));
        // Only the pulse view turns auto scaling off, and it hides out-of-range marks. The
        // histogram kinds leave auto scaling as it stands and show those marks.
        if (axisType == AxisType::Pulse) {
            enableAutoScaling(false);
            setOutOfRangeVisible(false);
        } else {
            setOutOfRangeVisible(true);
        }
        break;
    }
    emit graphUpdatingRequired(this, axisType);
    resetRanges();
}
