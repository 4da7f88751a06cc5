/*
 * Tests lmfit::fit, a bounded least-squares fitter that calls a residual function with the point
 * count m, parameter count n, the parameters, an output residual array and a private pointer. Data
 * carries sample points plus counters and switches that let the line model fail or return NaN from
 * a chosen call; lineData builds slightly noisy lines, while gauss and rosenbrock supply harder
 * models. Cases cover argument checks, failures passed back from the residual function with start
 * values left in place, convergence of free and limited fits, extreme inputs that must still end,
 * and the iteration limit reported through Result.
 */
#include "lmfit.h"
#include "testmain.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {
// State handed to the residual functions through the private pointer; x and y are indexed by
// point, so each must hold at least m entries.
struct Data
{
    std::vector<double> x;
    std::vector<double> y;
    // Counts residual calls; inputChecks expects it to stay zero when the arguments are rejected.
    int calls = 0;
    int failWith = 0; // returned from the given call on
    // Call number, counted from 1, at which failWith or the NaN starts to apply; with failWith
    // zero and nanAtCall false the line model never fails.
    int failAtCall = 0;
    // Makes r[0] NaN from call failAtCall on, after the residuals have been filled.
    bool nanAtCall = false;
};

// Model a + b x.
int line(int m, int, double const *p, double *r, void *priv)
{
    auto *d = static_cast<Data *>(priv);
    // The count rises before the failure check, so failAtCall 1 fails the very first evaluation.
    ++d->calls;
    if (d->failWith && d->calls >= d->failAtCall)
        return d->failWith;
    for (int i = 0; i < m; ++i)
        r[i] = d->y[std::size_t(i)] - (p[0] + p[1] * d->x[std::size_t(i)]);
    if (d->nanAtCall && d->calls >= d->failAtCall)
        r[0] = std::numeric_limits<double>::quiet_NaN();
    return 0;
}

// Gaussian with offset: p[0] height, p[1] centre, p[2] width, p[3] offset; the width enters only
// squared, so its sign is free.
int gauss(int m, int, double const *p, double *r, void *priv)
{
    auto *d = static_cast<Data *>(priv);
    for (int i = 0; i < m; ++i) {
        const double dx = d->x[std::size_t(i)] - p[1];
        r[i] = d->y[std::size_t(i)] - p[0] * std::exp(-dx * dx / (2 * p[2] * p[2])) - p[3];
    }
    return 0;
}

// Two residuals, 10(p1 - p0^2) and 1 - p0, are both zero only at (1, 1); the curved valley makes
// convergence slow from (-1.2, 1).
int rosenbrock(int, int, double const *p, double *r, void *)
{
    r[0] = 10 * (p[1] - p[0] * p[0]);
    r[1] = 1 - p[0];
    return 0;
}

// Points at x = 0 to m-1 on a + b x, with a noise term cycling -0.01, 0, +0.01 for i mod 3 = 0, 1,
// 2, so fits match a and b only to within about 0.01.
Data lineData(double a, double b, int m = 10)
{
    Data d;
    for (int i = 0; i < m; ++i) {
        d.x.push_back(i);
        d.y.push_back(a + b * i + ((i % 3) - 1) * 0.01);
    }
    return d;
}
} // namespace

// Registers Limits with the meta-type system so it can serve as a QTest data column and be
// fetched.
Q_DECLARE_METATYPE(lmfit::Limits)

class TestLmFit : public QObject
{
    Q_OBJECT
private slots:
    void inputChecks_data()
    {
        QTest::addColumn<bool>("withFunction");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("n");
        QTest::addColumn<lmfit::Limits>("limitB");
        QTest::addColumn<int>("status");
        const lmfit::Limits none;
        lmfit::Limits lowAbove, highBelow, crossed, equal;
        lowAbove.lowerOn = true;
        lowAbove.lower = 2.5; // start value of b is 2
        highBelow.upperOn = true;
        highBelow.upper = 1.5;
        crossed.lowerOn = crossed.upperOn = true;
        crossed.lower = 3;
        crossed.upper = 1;
        equal.lowerOn = equal.upperOn = true;
        equal.lower = equal.upper = 2;
        // Expected statuses by row: -17 no function, -18 m not positive, -19 n not positive, -21
        // start outside a bound, -22 bounds not strictly ordered (equal bounds fail too), -24
        // fewer points than parameters.
        QTest::newRow("no function") << false << 10 << 2 << none << -17;
        QTest::newRow("no points") << true << 0 << 2 << none << -18;
        QTest::newRow("negative points") << true << -1 << 2 << none << -18;
        QTest::newRow("no parameter") << true << 10 << 0 << none << -19;
        QTest::newRow("start below lower") << true << 10 << 2 << lowAbove << -21;
        QTest::newRow("start above upper") << true << 10 << 2 << highBelow << -21;
        QTest::newRow("lower above upper") << true << 10 << 2 << crossed << -22;
        QTest::newRow("lower equals upper") << true << 10 << 2 << equal << -22;
        QTest::newRow("fewer points than parameters") << true << 1 << 2 << none << -24;
    }
    void inputChecks()
    {
        QFETCH(bool, withFunction);
        QFETCH(int, m);
        QFETCH(int, n);
        QFETCH(lmfit::Limits, limitB);
        QFETCH(int, status);
        Data d = lineData(1, 2);
        double p[2] = { 1, 2 };
        lmfit::Limits limits[2] = { lmfit::Limits(), limitB };
        // Only b carries the row's limit; every rejected call must leave p at its start and never
        // call the residual function.
        QCOMPARE(lmfit::fit(withFunction ? line : nullptr, m, n, p, limits, nullptr, &d), status);
        QCOMPARE(p[0], 1.0);
        QCOMPARE(p[1], 2.0);
        QCOMPARE(d.calls, 0);
    }

    void functionAborts_data()
    {
        QTest::addColumn<int>("failAtCall");
        QTest::newRow("first evaluation") << 1;
        // Call 2 is the first evaluation after the starting one, which the row names as inside the
        // Jacobian; call 6 fails after the fit has already taken steps.
        QTest::newRow("inside the Jacobian") << 2;
        QTest::newRow("later") << 6;
    }
    void functionAborts()
    {
        QFETCH(int, failAtCall);
        Data d = lineData(1, 2);
        d.failWith = -3;
        d.failAtCall = failAtCall;
        double p[2] = { 0, 0 };
        // The residual function's own status -3 is returned as is and p is left at its start, even
        // when the failure comes after steps were taken.
        QCOMPARE(lmfit::fit(line, 10, 2, p, nullptr, nullptr, &d), -3);
        QCOMPARE(p[0], 0.0);
        QCOMPARE(p[1], 0.0);
    }

    void nonFiniteResidualsFail()
    {
        Data d = lineData(1, 2);
        d.nanAtCall = true;
        d.failAtCall = 1;
        double p[2] = { 0, 0 };
        // A NaN residual on the first call ends the fit with ErrNonFinite and keeps the start
        // values.
        QCOMPARE(lmfit::fit(line, 10, 2, p, nullptr, nullptr, &d), int(lmfit::ErrNonFinite));
        QCOMPARE(p[0], 0.0);
    }

    void freeLineFit()
    {
        Data d = lineData(1, 2);
        double p[2] = { 0, 0 };
        lmfit::Result result;
        const int status = lmfit::fit(line, 10, 2, p, nullptr, nullptr, &d, &result);
        // Statuses 1 to 8 count as success here; the tolerances allow for lineData's noise of up
        // to 0.01.
        QVERIFY2(status >= 1 && status <= 8, qPrintable(QString::number(status)));
        QVERIFY(std::fabs(p[0] - 1) < 0.02);
        QVERIFY(std::fabs(p[1] - 2) < 0.01);
        // Result reports the final and starting norms and how many times the function was
        // evaluated.
        QVERIFY(result.bestnorm < result.orignorm);
        QVERIFY(result.nfev > 0);
    }

    // The unconstrained optimum lies beyond a limit: the fit must end exactly
    // on it, not a rounding error inside or outside.
    void optimumBeyondLimit_data()
    {
        QTest::addColumn<double>("slope");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<double>("limit");
        QTest::addColumn<double>("start");
        QTest::newRow("negative slope, b >= 0") << -2.0 << false << 0.0 << 1.0;
        QTest::newRow("slope 5, b <= 3") << 5.0 << true << 3.0 << 0.0;
        QTest::newRow("starts on limit, b >= 0.5") << -1.0 << false << 0.5 << 0.5;
        QTest::newRow("negative limit, b <= -4") << -2.0 << true << -4.0 << -7.0;
    }
    void optimumBeyondLimit()
    {
        QFETCH(double, slope);
        QFETCH(bool, upper);
        QFETCH(double, limit);
        QFETCH(double, start);
        Data d = lineData(4, slope);
        lmfit::Limits limits[2];
        if (upper) {
            limits[1].upperOn = true;
            limits[1].upper = limit;
        } else {
            limits[1].lowerOn = true;
            limits[1].lower = limit;
        }
        // b starts inside or on the limit while the data's own slope lies beyond it, so the fit
        // must stop on the bound.
        double p[2] = { 0, start };
        const int status = lmfit::fit(line, 10, 2, p, limits, nullptr, &d);
        QVERIFY2(status >= 1, qPrintable(QString::number(status)));
        QCOMPARE(p[1], limit);
        // QCOMPARE on doubles allows a relative fuzz, so this plain == is what demands that the
        // bound be hit exactly.
        QVERIFY(p[1] == limit);
        // With b held, a is the mean of y - b x.
        double mean = 0;
        // Worked case, slope -2 with b >= 0: y = 4 - 2i + noise, the noise sums to -0.01 over ten
        // points, so a should be 4 - 9 - 0.001 = -5.001.
        for (int i = 0; i < 10; ++i)
            mean += d.y[std::size_t(i)] - limit * i;
        mean /= 10;
        QVERIFY(std::fabs(p[0] - mean) < 1e-6);
    }

    void unconstrainedGaussian_data()
    {
        QTest::addColumn<double>("N");
        QTest::addColumn<double>("center");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("offset");
        QTest::newRow("narrow") << 100.0 << 25.3 << 3.2 << 5.0;
        QTest::newRow("wide") << 2.5e4 << 60.0 << 12.0 << 100.0;
        QTest::newRow("negative offset") << 7.0 << 40.7 << 5.0 << -2.0;
    }
    void unconstrainedGaussian()
    {
        QFETCH(double, N);
        QFETCH(double, center);
        QFETCH(double, sigma);
        QFETCH(double, offset);
        Data d;
        for (int i = 0; i < 100; ++i) {
            d.x.push_back(i);
            d.y.push_back(N * std::exp(-(i - center) * (i - center) / (2 * sigma * sigma)) + offset);
        }
        // Start with the height 20 % low, the centre 2 off, the width 30 % too wide and zero
        // offset, so every parameter has to move.
        double p[4] = { N * 0.8, center + 2, sigma * 1.3, 0 };
        const int status = lmfit::fit(gauss, 100, 4, p, nullptr, nullptr, &d);
        QVERIFY2(status >= 1, qPrintable(QString::number(status)));
        // Height and offset are checked relative to N because the wide row reaches 2.5e4; the
        // width is compared by absolute value since its sign does not matter.
        QVERIFY(std::fabs(p[0] - N) < 1e-6 * N);
        QVERIFY(std::fabs(p[1] - center) < 1e-6);
        QVERIFY(std::fabs(std::fabs(p[2]) - sigma) < 1e-6);
        QVERIFY(std::fabs(p[3] - offset) < 1e-6 * N);
    }

    // Data close to the largest double once made the trust region infinite,
    // and a failing step was then retried for ever. The residual function
    // gives up after far more calls than any fit needs, so a fit that does
    // not end shows as that status instead of a hang.
    void valuesNearTheDoubleLimitEnd()
    {
        // Wraps Data with its own call counter because gauss counts nothing itself.
        struct Bounded
        {
            Data d;
            int calls = 0;
        } b;
        b.d.x = { 0, 0.5, 1, 5, 2 };
        b.d.y = { 1, 1e300, 1e308, 84.174974471305561, 5.5722715934003686 };
        // A lambda without captures converts to the plain function pointer fit takes; it returns
        // -99 once more than 100000 calls have been made.
        auto bounded = [](int m, int n, double const *p, double *r, void *priv) {
            auto *bb = static_cast<Bounded *>(priv);
            if (++bb->calls > 100000)
                return -99;
            return gauss(m, n, p, r, &bb->d);
        };
        // The starting height of 1e308 keeps the first residuals near the largest double.
        double p[4] = { 1e308, 2.75, 2.25, 1 };
        const int status = lmfit::fit(bounded, 5, 4, p, nullptr, nullptr, &b);
        // Any status other than -99 passes: only that the fit ends is tested, not how good it is.
        QVERIFY2(status != -99, "the fit did not end");
        QVERIFY(b.calls < 100000);
    }

    // Parameters pinned at three limits leave a step that no longer lowers
    // the model's sum of squares; the step bound must still shrink, or the
    // same step is tried for ever.
    void stepBlockedAtLimitsEnds()
    {
        struct Bounded
        {
            Data d;
            int calls = 0;
        } b;
        b.d.x = { 34, 35, 36, 37 };
        b.d.y = { 5.1558401976732563e-285, 1.9524600535555161e-285, 0, 8.6956356769021433e-285 };
        auto bounded = [](int m, int n, double const *p, double *r, void *priv) {
            auto *bb = static_cast<Bounded *>(priv);
            if (++bb->calls > 100000)
                return -99;
            return gauss(m, n, p, r, &bb->d);
        };
        const double threshold = 5.6584316541912798e-285;
        // Bounds for height, centre, width and offset; the width starts exactly on its lower bound
        // of 1 and the centre in the middle of [35, 37].
        lmfit::Limits limits[4];
        limits[0].lowerOn = true;
        limits[0].lower = 0.95 * b.d.y[3];
        limits[1].lowerOn = limits[1].upperOn = true;
        limits[1].lower = 35;
        limits[1].upper = 37;
        limits[2].lowerOn = true;
        limits[2].lower = 1;
        limits[3].lowerOn = limits[3].upperOn = true;
        // Only the offset's upper value is set; its lower bound is switched on with whatever lower
        // value Limits holds by default.
        limits[3].upper = threshold;
        double p[4] = { b.d.y[3], 36, 1, 0 };
        const int status = lmfit::fit(bounded, 4, 4, p, limits, nullptr, &b);
        QVERIFY2(status != -99, "the fit did not end");
        QVERIFY(b.calls < 100000);
    }

    void rosenbrockValley()
    {
        double p[2] = { -1.2, 1 };
        // No private data is needed because rosenbrock ignores its last argument.
        const int status = lmfit::fit(rosenbrock, 2, 2, p, nullptr, nullptr, nullptr);
        QVERIFY(status >= 1);
        QVERIFY(std::fabs(p[0] - 1) < 1e-8);
        QVERIFY(std::fabs(p[1] - 1) < 1e-8);
    }

    void iterationLimitStillSucceeds()
    {
        double p[2] = { -1.2, 1 };
        lmfit::Config config;
        // Two iterations are far too few for the valley, so the limit is surely reached.
        config.maxiter = 2;
        lmfit::Result result;
        // Reaching maxiter gives the MaxIter status rather than an error, and niter reports the
        // iterations made.
        QCOMPARE(lmfit::fit(rosenbrock, 2, 2, p, nullptr, &config, nullptr, &result), int(lmfit::MaxIter));
        QCOMPARE(result.niter, 2);
        // The parameters from the last iteration are kept rather than reset to the start.
        QVERIFY(p[0] != -1.2);
    }
};

VZ_TEST_MAIN(TestLmFit)
#include "tst_lmfit.moc"
