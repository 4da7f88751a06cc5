/*
 * Helpers shared by the graph widgets. They map a visible X range to whole point indexes, with NaN
 * and infinite ranges clamped before any int conversion. They convert fitted peaks to axis units
 * and create and read inline number editors. They also save CSV text atomically behind a file
 * dialog and sample a fitted Gaussian into one point per pixel column.
 */
#include "graphcommon_p.h"

#include "utils.h"
#include "xygraphwidget_p.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringConverter>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace vossig {

int floorIndex(double v, int lo, int hi, int nanValue)
{
    // NaN is tested here because clampIndex alone would give lo rather than nanValue; infinities
    // clamp to lo or hi.
    return std::isnan(v) ? nanValue : clampIndex(std::floor(v), lo, hi);
}

int ceilIndex(double v, int lo, int hi, int nanValue)
{
    return std::isnan(v) ? nanValue : clampIndex(std::ceil(v), lo, hi);
}

VisibleRange visibleRange(int n, double minX, double maxX, bool manualX, double initMinX, double initMaxX)
{
    // Without a manual X axis, minX and maxX are used directly as index positions.
    VisibleRange r { minX, maxX, 0, 0 };
    if (manualX) {
        const double span = initMaxX - initMinX;
        // Example: n = 100, initial range [0, 50], view [10, 20] gives from 20, to 40, start 20,
        // end 40. A zero span yields NaN or infinities, which the clamps below turn into 0 or n.
        r.from = (minX - initMinX) / span * n;
        r.to = (maxX - initMinX) / span * n;
    }
    r.start = floorIndex(r.from, 0, n, 0);
    r.end = ceilIndex(r.to, 0, n, 0);
    return r;
}

void peaksToAxisUnits(QList<PeakSearch::Gaussian> &peaks, int n, bool manualX, double initMinX,
                      double initMaxX)
{
    // n <= 0 returns early, so there is no division by zero.
    if (!manualX || n <= 0)
        return;
    // Axis units per point; for n = 100 over [0, 50], w = 0.5, so centre index 20 becomes 10 and
    // sigma 4 becomes 2.
    const double w = (initMaxX - initMinX) / n;
    for (PeakSearch::Gaussian &g : peaks) {
        g.sigma *= w;
        g.center = g.center * w + initMinX;
    }
}

QDebug traceLine(const char *file, int line)
{
    // Only the text after the last slash of the path is kept, and the thread id is printed as a
    // pointer.
    return qDebug().noquote().nospace()
        << QString::fromUtf8(file).section(QLatin1Char('/'), -1) << ':' << line << ' '
        << static_cast<void *>(QThread::currentThreadId()) << '|';
}

bool finiteMax(const QList<double> &values, double &max)
{
    bool found = false;
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        // The first finite value replaces whatever max held; if none is finite, max is left
        // untouched.
        if (!found || v > max)
            max = v;
        found = true;
    }
    return found;
}

QString numberText(double v)
{
    return QStringLiteral("%1").arg(v, 0, 'g', -1);
}

QLineEdit *newNumberEditor(QWidget *parent, double value)
{
    auto *editor = new QLineEdit(parent);
    editor->setStyleSheet(QStringLiteral("color:black; background-color:white;"));
    editor->setText(numberText(value));
    return editor;
}

double typedNumber(const QLineEdit *editor, bool *finite)
{
    bool ok = false;
    // A null editor and text that fails to parse both give 0.
    double v = editor ? editor->text().toDouble(&ok) : 0.0;
    if (!ok)
        v = 0.0;
    if (finite)
        *finite = std::isfinite(v);
    return v;
}

void saveCsvWithDialog(QWidget *parent, const std::function<bool(const QString &)> &write)
{
    const QString path = QFileDialog::getSaveFileName(parent, QObject::tr("Save CSV"), getSaveDir(),
                                                      QObject::tr("CSV Files (*.csv *.txt)"));
    // A cancelled dialog returns an empty path: nothing is written and no warning is shown.
    if (path.isEmpty())
        return;
    if (!write(path))
        QMessageBox::warning(parent, QCoreApplication::applicationName(),
                             QObject::tr("Save %1 failed.").arg(path), QMessageBox::Ok);
}

bool commitText(QSaveFile &file, const QString &text)
{
    {
        // The inner scope destroys the stream before commit, so nothing more is written through
        // it.
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        stream << text;
        stream.flush();
        if (stream.status() != QTextStream::Ok) {
            // cancelWriting discards the partial output, so the existing file is left as it was.
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

QPolygon gaussianPolyline(const PeakSearch::Gaussian &g, double minX, double maxX, double pixelsPerX,
                          int xOrigin, int plotWidth, const std::function<int(double)> &yPixel)
{
    QPolygon line;
    // X units per pixel column; fabs keeps the step positive on a reversed axis.
    const double step = std::fabs(1.0 / pixelsPerX);
    const double fwhm = 2.35482 * g.sigma;
    // Clipped to the axis range whichever way round minX and maxX are. Example: centre 5, sigma 1,
    // range [0, 100] gives FWHM 2.35482, from about 1.468, to about 8.532.
    const double from = std::max(std::min(minX, maxX), g.center - 1.5 * fwhm);
    const double to = std::min(g.center + 1.5 * fwhm, std::max(minX, maxX));
    // The negated comparisons also reject NaN bounds and NaN steps.
    if (!(to > from) || !std::isfinite(pixelsPerX) || !std::isfinite(step) || !(step > 0)
        || !std::isfinite(to - from))
        return line;
    // Counted rather than stepped, so a step lost in the rounding of large X
    // values cannot stall the loop.
    const double columns = std::ceil((to - from) / step);
    // At most plotWidth + 2 points, however narrow the step.
    const int count = static_cast<int>(std::min(columns, static_cast<double>(plotWidth + 2)));
    const double sigma2 = g.sigma * g.sigma;
    for (int i = 0; i < count; ++i) {
        const double x = from + i * step;
        // Needed because the counted columns can run past `to`.
        if (!(x < to))
            break;
        const double y = g.N * std::exp(-(x - g.center) * (x - g.center) / (2 * sigma2)) + g.offset;
        // The same X placement the data use: the offset from minX in pixels plus the plot origin.
        line << QPoint(toPixel((x - minX) * pixelsPerX + xOrigin), yPixel(y));
    }
    return line;
}

} // namespace vossig
