#ifndef HIST1DPROBE_H
#define HIST1DPROBE_H

#include "hist1ddialog.h"
#include "hist1dwidget.h"

#include <QLineEdit>
#include <QWidget>

// Shared set-up of the 1-D window tests.
namespace hist1dtest {

// A control of a window's form, by object name; the test stops when absent.
template<typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

inline Hist1DWidget *graph(QWidget &w)
{
    return child<Hist1DWidget>(w, "widget_graph");
}

// The series defaults are process-wide; each test starts from those of a
// freshly started program.
inline void resetSeriesDefaults()
{
    for (int c = 0; c < 8; ++c) {
        Hist1DDialog::defaultSeriesVisible[c] = true;
        Hist1DDialog::defaultSeriesLabel[c] = QStringLiteral("Ch. %1").arg(c);
        Hist1DDialog::defaultSeriesStyle[c] = Qt::SolidLine;
    }
    Hist1DDialog::defaultSeriesColor
        = { QColor(Qt::red),     QColor(Qt::green),  QColor(Qt::blue),      QColor(Qt::cyan),
            QColor(Qt::magenta), QColor(Qt::yellow), QColor(Qt::lightGray), QColor(Qt::gray) };
    Hist1DDialog::defaultLineWidth = 1.0;
    Hist1DDialog::defaultLineOpacity = 100;
    Hist1DDialog::defaultAntiAliasing = true;
}

} // namespace hist1dtest

#endif // HIST1DPROBE_H
