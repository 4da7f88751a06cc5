#include "lmfit.h"

#include <cminpack.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lmfit {

namespace {

bool allFinite(const std::vector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Evaluates the residuals; 0, the function's own negative status, or the
// non-finite error.
int evaluate(Residuals f, int m, int n, const std::vector<double> &x, std::vector<double> &out, void *priv,
             int &nfev)
{
    ++nfev;
    const int status = f(m, n, x.data(), out.data(), priv);
    if (status < 0)
        return status;
    return allFinite(out) ? 0 : ErrNonFinite;
}

// Puts a value that rounding left a hair away from (or beyond) a limit
// exactly onto it, so callers can test for "at the limit" with ==.
double snapToLimits(double v, const Limits &lim, double eps)
{
    if (lim.lowerOn
        && (v < lim.lower || std::fabs(v - lim.lower) <= eps * std::max(1.0, std::fabs(lim.lower))))
        return lim.lower;
    if (lim.upperOn
        && (v > lim.upper || std::fabs(v - lim.upper) <= eps * std::max(1.0, std::fabs(lim.upper))))
        return lim.upper;
    return v;
}

// The trust-region bound must stay finite: an infinite one never shrinks, and
// a step that keeps failing would then be retried for ever.
double finiteBound(double delta)
{
    return std::min(delta, std::numeric_limits<double>::max());
}

// Forward-difference Jacobian into fjac (column-major, m x n), stepping
// inward near an upper limit; 0 or the function's negative status.
int forwardJacobian(Residuals f, int m, int n, std::vector<double> &x, const std::vector<double> &fvec,
                    const std::vector<Limits> &lim, double eps, std::vector<double> &fjac,
                    std::vector<double> &trial, void *priv, int &nfev)
{
    const std::size_t um = std::size_t(m);
    for (int j = 0; j < n; ++j) {
        const Limits &l = lim[std::size_t(j)];
        const double xj = x[std::size_t(j)];
        double h = eps * std::fabs(xj);
        if (h == 0)
            h = eps;
        if (l.upperOn && xj + h > l.upper)
            h = -h;
        x[std::size_t(j)] = xj + h;
        const int status = evaluate(f, m, n, x, trial, priv, nfev);
        x[std::size_t(j)] = xj;
        if (status < 0)
            return status;
        for (int i = 0; i < m; ++i)
            fjac[std::size_t(i) + um * std::size_t(j)] = (trial[std::size_t(i)] - fvec[std::size_t(i)]) / h;
    }
    return 0;
}

// A parameter sitting on a limit that the descent direction pushes through
// stays put: its column takes no part in this step.
void freezeBlockedColumns(int m, int n, const std::vector<double> &x, const std::vector<Limits> &lim,
                          const std::vector<double> &fvec, std::vector<double> &fjac)
{
    const std::size_t um = std::size_t(m);
    for (int j = 0; j < n; ++j) {
        const Limits &l = lim[std::size_t(j)];
        const double xj = x[std::size_t(j)];
        const bool atLower = l.lowerOn && xj == l.lower;
        const bool atUpper = l.upperOn && xj == l.upper;
        if (!atLower && !atUpper)
            continue;
        double grad = 0;
        for (int i = 0; i < m; ++i)
            grad += fjac[std::size_t(i) + um * std::size_t(j)] * fvec[std::size_t(i)];
        if ((atLower && grad > 0) || (atUpper && grad < 0))
            std::fill_n(fjac.begin() + std::ptrdiff_t(um * std::size_t(j)), m, 0.0);
    }
}

// After qrfac: qtf = first n elements of Q^T fvec; R's diagonal (rdiag)
// goes back onto the diagonal of fjac. work is m long.
void applyQTranspose(int m, int n, std::vector<double> &fjac, const std::vector<double> &rdiag,
                     const std::vector<double> &fvec, std::vector<double> &qtf, std::vector<double> &work)
{
    const std::size_t um = std::size_t(m);
    work = fvec;
    for (int j = 0; j < n; ++j) {
        double *col = fjac.data() + um * std::size_t(j);
        if (col[j] != 0) {
            double sum = 0;
            for (int i = j; i < m; ++i)
                sum += col[i] * work[std::size_t(i)];
            const double temp = -sum / col[j];
            for (int i = j; i < m; ++i)
                work[std::size_t(i)] += col[i] * temp;
        }
        col[j] = rdiag[std::size_t(j)];
        qtf[std::size_t(j)] = work[std::size_t(j)];
    }
}

// Largest cosine between the residuals and a Jacobian column.
double gradientNorm(int m, int n, const std::vector<double> &fjac, const std::vector<int> &ipvt,
                    const std::vector<double> &colNorms, const std::vector<double> &qtf, double fnorm)
{
    const std::size_t um = std::size_t(m);
    double gnorm = 0;
    if (fnorm == 0)
        return gnorm;
    for (int j = 0; j < n; ++j) {
        const int l = ipvt[std::size_t(j)] - 1; // cminpack's pivots count from 1
        if (colNorms[std::size_t(l)] == 0)
            continue;
        double sum = 0;
        for (int i = 0; i <= j; ++i)
            sum += fjac[std::size_t(i) + um * std::size_t(j)] * (qtf[std::size_t(i)] / fnorm);
        gnorm = std::max(gnorm, std::fabs(sum / colNorms[std::size_t(l)]));
    }
    return gnorm;
}

// Keeps the step inside the limits: no component leaves a limit the
// parameter sits on, and the whole step shrinks until every parameter stays
// inside. step becomes the step actually taken to xtry, scaled the scaled step.
void stepInsideLimits(const std::vector<double> &x, const std::vector<Limits> &lim,
                      const std::vector<double> &diag, double machep, std::vector<double> &step,
                      std::vector<double> &xtry, std::vector<double> &scaled)
{
    const std::size_t un = x.size();
    double alpha = 1;
    for (std::size_t j = 0; j < un; ++j) {
        const Limits &l = lim[j];
        if ((l.lowerOn && x[j] <= l.lower && step[j] < 0) || (l.upperOn && x[j] >= l.upper && step[j] > 0)) {
            step[j] = 0;
            continue;
        }
        if (l.lowerOn && step[j] < 0 && x[j] + step[j] < l.lower)
            alpha = std::min(alpha, (l.lower - x[j]) / step[j]);
        if (l.upperOn && step[j] > 0 && x[j] + step[j] > l.upper)
            alpha = std::min(alpha, (l.upper - x[j]) / step[j]);
    }
    for (std::size_t j = 0; j < un; ++j) {
        step[j] *= alpha;
        xtry[j] = snapToLimits(x[j] + step[j], lim[j], machep);
        step[j] = xtry[j] - x[j];
        scaled[j] = diag[j] * step[j];
    }
}

// Reduction the linear model predicts for the step actually taken (shortened
// by the limits and with blocked components removed):
// |f|^2 - |f + J s|^2 = -2 qtf.w - w.w with w = R P^T s, relative to |f|^2.
// dirder is qtf.w. work is n long.
double predictedReduction(int m, int n, const std::vector<double> &fjac, const std::vector<int> &ipvt,
                          const std::vector<double> &step, const std::vector<double> &qtf, double fnorm,
                          std::vector<double> &work, double &dirder)
{
    const std::size_t um = std::size_t(m);
    std::fill(work.begin(), work.end(), 0.0);
    for (int j = 0; j < n; ++j) {
        const double s = step[std::size_t(ipvt[std::size_t(j)] - 1)];
        for (int i = 0; i <= j; ++i)
            work[std::size_t(i)] += fjac[std::size_t(i) + um * std::size_t(j)] * s;
    }
    double qw = 0, ww = 0;
    for (std::size_t j = 0; j < std::size_t(n); ++j) {
        const double w = work[j] / fnorm;
        qw += (qtf[j] / fnorm) * w;
        ww += w * w;
    }
    dirder = qw;
    return -2 * qw - ww;
}

// The arguments' own faults, before anything is evaluated; 0 when the fit
// can start. lim becomes the n limits (all off without limits).
int checkArguments(Residuals f, int m, int n, const double *p, const Limits *limits, std::vector<Limits> &lim)
{
    if (!f)
        return ErrNoFunction;
    if (m <= 0)
        return ErrNoPoints;
    if (n <= 0 || !p)
        return ErrNoFree;

    lim.assign(static_cast<std::size_t>(n), Limits());
    if (limits)
        std::copy(limits, limits + n, lim.begin());
    for (const Limits &l : lim) {
        if (l.lowerOn && l.upperOn && !(l.lower < l.upper))
            return ErrBounds;
    }
    for (int j = 0; j < n; ++j) {
        const Limits &l = lim[std::size_t(j)];
        if ((l.lowerOn && !(p[j] >= l.lower)) || (l.upperOn && !(p[j] <= l.upper)))
            return ErrInitBounds;
    }
    if (m < n)
        return ErrDof;
    return 0;
}

// Norm of the scaled parameters diag * x; work is n long.
double scaledNorm(const std::vector<double> &diag, const std::vector<double> &x, std::vector<double> &work)
{
    for (std::size_t j = 0; j < x.size(); ++j)
        work[j] = diag[j] * x[j];
    return enorm(int(x.size()), work.data());
}

// The Levenberg-Marquardt step for the current trust region, kept inside
// the limits: step and xtry as stepInsideLimits leaves them; returns the
// scaled step's norm. sdiag, scaled and work are workspaces (n, n, m).
double trialStep(int m, int n, std::vector<double> &fjac, const std::vector<int> &ipvt, const std::vector<double> &diag,
                 const std::vector<double> &qtf, double delta, double &par, const std::vector<double> &x,
                 const std::vector<Limits> &lim, double machep, std::vector<double> &step,
                 std::vector<double> &xtry, std::vector<double> &sdiag, std::vector<double> &scaled,
                 std::vector<double> &work)
{
    lmpar(n, fjac.data(), m, ipvt.data(), diag.data(), qtf.data(), delta, &par, step.data(), sdiag.data(),
          scaled.data(), work.data());
    for (double &s : step)
        s = -s;
    stepInsideLimits(x, lim, diag, machep, step, xtry, scaled);
    return enorm(n, scaled.data());
}

// Relative reduction of the sum of squares a trial achieved; -1 when the
// trial's residuals grew tenfold or more.
double actualReduction(double fnorm1, double fnorm)
{
    if (0.1 * fnorm1 < fnorm)
        return 1 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
    return -1;
}

// First iteration: the parameters' scale from the Jacobian's column norms,
// and the first trust-region bound from the scaled start. work is n long.
void initialScale(const std::vector<double> &colNorms, const std::vector<double> &x, double stepfactor,
                  std::vector<double> &diag, std::vector<double> &work, double &xnorm, double &delta)
{
    for (std::size_t j = 0; j < x.size(); ++j)
        diag[j] = colNorms[j] == 0 ? 1.0 : colNorms[j];
    xnorm = scaledNorm(diag, x, work);
    delta = finiteBound(stepfactor * xnorm);
    if (delta == 0)
        delta = stepfactor;
}

// Shrinks the trust region after a poor step, widens it after a good one.
// fnorm1 is the trial's residual norm, fnorm the current one.
void updateTrustRegion(double ratio, double actred, double dirder, double fnorm1, double fnorm, double pnorm,
                       double &delta, double &par)
{
    if (ratio <= 0.25) {
        double temp = 0.5;
        if (actred < 0)
            temp = 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * fnorm1 >= fnorm || !(temp >= 0.1))
            temp = 0.1;
        // A step cut at the limits need not point downhill, which can
        // make temp exceed 1; the bound must shrink all the same, or
        // the same failed step is tried for ever.
        temp = std::min(temp, 0.5);
        delta = finiteBound(temp * std::min(delta, pnorm / 0.1));
        par /= temp;
    } else if (par == 0 || ratio >= 0.75) {
        delta = finiteBound(pnorm / 0.5);
        par *= 0.5;
    }
}

// Why the fit stops after a step, or 0 to go on: converged, out of
// iterations or evaluations, or a tolerance below what doubles resolve.
int stopStatus(const Config &cfg, double machep, double actred, double prered, double ratio, double delta,
               double xnorm, double gnorm, int iter, int nfev)
{
    int info = 0;
    if (std::fabs(actred) <= cfg.ftol && prered <= cfg.ftol && 0.5 * ratio <= 1)
        info = OkChi;
    if (delta <= cfg.xtol * xnorm)
        info = info == OkChi ? OkBoth : OkPar;
    if (info != 0)
        return info;
    if (iter >= cfg.maxiter || (cfg.maxfev > 0 && nfev >= cfg.maxfev))
        return MaxIter;
    if (std::fabs(actred) <= machep && prered <= machep && 0.5 * ratio <= 1)
        return FtolTooSmall;
    if (delta <= machep * xnorm)
        return XtolTooSmall;
    if (gnorm <= machep)
        return GtolTooSmall;
    return 0;
}

} // namespace

int fit(Residuals f, int m, int n, double *p, Limits const *limits, Config const *config, void *priv,
        Result *result)
{
    std::vector<Limits> lim;
    const int invalid = checkArguments(f, m, n, p, limits, lim);
    if (invalid != 0)
        return invalid;

    const Config cfg = config ? *config : Config();
    const double machep = dpmpar(1);
    const double eps = std::sqrt(std::max(cfg.epsfcn, machep));
    const std::size_t un = std::size_t(n), um = std::size_t(m);

    std::vector<double> x(p, p + n);
    std::vector<double> fvec(um), trial(um), fjac(um * un), qtf(un), diag(un);
    std::vector<double> wa1(un), wa2(un), wa3(un), wa4(um), xtry(un);
    std::vector<int> ipvt(un);
    int nfev = 0;

    int status = evaluate(f, m, n, x, fvec, priv, nfev);
    if (status < 0)
        return status;
    double fnorm = enorm(m, fvec.data());
    const double orignorm = fnorm * fnorm;

    double par = 0;
    double delta = 0;
    double xnorm = 0;
    int iter = 0;
    int info = 0;

    for (bool first = true; info == 0; first = false) {
        status = forwardJacobian(f, m, n, x, fvec, lim, eps, fjac, trial, priv, nfev);
        if (status < 0)
            return status;
        freezeBlockedColumns(m, n, x, lim, fvec, fjac);
        qrfac(m, n, fjac.data(), m, 1, ipvt.data(), n, wa1.data(), wa2.data(), wa3.data());
        if (first)
            initialScale(wa2, x, cfg.stepfactor, diag, wa3, xnorm, delta);

        applyQTranspose(m, n, fjac, wa1, fvec, qtf, wa4);
        const double gnorm = gradientNorm(m, n, fjac, ipvt, wa2, qtf, fnorm);
        if (gnorm <= cfg.gtol) {
            info = OkDir;
            break;
        }

        for (std::size_t j = 0; j < un; ++j)
            diag[j] = std::max(diag[j], wa2[j]);

        double ratio = 0;
        do {
            const double pnorm
                = trialStep(m, n, fjac, ipvt, diag, qtf, delta, par, x, lim, machep, wa1, xtry, wa2, wa3, wa4);
            if (first)
                delta = std::min(delta, pnorm);

            status = evaluate(f, m, n, xtry, trial, priv, nfev);
            if (status < 0)
                return status;
            const double fnorm1 = enorm(m, trial.data());

            const double actred = actualReduction(fnorm1, fnorm);
            double dirder = 0;
            const double prered = predictedReduction(m, n, fjac, ipvt, wa1, qtf, fnorm, wa3, dirder);
            ratio = prered > 0 ? actred / prered : 0;

            updateTrustRegion(ratio, actred, dirder, fnorm1, fnorm, pnorm, delta, par);

            if (ratio >= 1e-4) {
                x = xtry;
                fvec = trial;
                xnorm = scaledNorm(diag, x, wa2);
                fnorm = fnorm1;
                ++iter;
            }

            info = stopStatus(cfg, machep, actred, prered, ratio, delta, xnorm, gnorm, iter, nfev);
            if (info != 0)
                break;
        } while (ratio < 1e-4);
    }

    std::copy(x.begin(), x.end(), p);
    if (result)
        *result = Result { fnorm * fnorm, orignorm, iter, nfev };
    return info;
}

} // namespace lmfit
