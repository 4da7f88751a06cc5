#ifndef PEAKSEARCH_H
#define PEAKSEARCH_H

#include "vossigglobal.h"

#include <QList>

// Threshold segmentation of a list of values, each region fitted with one
// Gaussian on a constant offset.
class VOSSIG_EXPORT PeakSearch
{
public:
    // N * exp(-(x - center)^2 / (2 sigma^2)) + offset; FWHM = 2.35482 * sigma.
    struct Gaussian
    {
        double N = 0;
        double center = 0;
        double sigma = 0;
        double offset = 0;
        int start = 0; // index of the first fitted value (index form)
        QList<double> values; // fitted values (index form) or their positions (x/y form)
    };

    // Index form: positions are the indexes; searches y[start] .. y[end - 1].
    PeakSearch(QList<double> const &y, int start, int end, double threshold, int minWidth, bool peak);
    PeakSearch(QList<double> const &y, int start, int end);
    // x/y form: positions taken from x, which holds at least as many values as y.
    PeakSearch(QList<double> const &x, QList<double> const &y, double threshold, int minWidth, bool peak);

    // Records in the order their regions were found; failed fits are left out.
    QList<Gaussian> exec();
    // One fit of the whole input without limits, starting from init; result is
    // untouched on failure.
    bool exec(Gaussian const &init, Gaussian &result);

    // Estimate start values from the data, then fit without limits.
    static bool peakSearch(QList<double> const &y, Gaussian &result);
    static bool peakSearch(QList<double> const &x, QList<double> const &y, Gaussian &result);

    // The bounded fit of one region found by exec().
    bool fit(int start, QList<double> const &values, Gaussian &result);
    // Fits without limits at positions start + k, or at the given positions.
    static bool fit(int start, QList<double> const &values, Gaussian const &init, Gaussian &result);
    static bool fit(QList<double> const &x, QList<double> const &y, Gaussian const &init, Gaussian &result);

private:
    QList<double> m_x;
    QList<double> m_y;
    int m_start;
    int m_end;
    double m_threshold;
    int m_minWidth;
    bool m_peak;
};

#endif // PEAKSEARCH_H
