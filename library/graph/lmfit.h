#ifndef LMFIT_H
#define LMFIT_H

#include "vossigglobal.h"

// Levenberg-Marquardt least squares with optional lower and upper limits per
// parameter and a forward-difference Jacobian.
namespace lmfit {

// Writes the m residuals for the n parameters; 0 on success, a negative value
// aborts the fit with that status.
using Residuals = int (*)(int m, int n, double const *p, double *residuals, void *priv);

struct Limits
{
    bool lowerOn = false;
    bool upperOn = false;
    double lower = 0;
    double upper = 0;
};

struct Config
{
    double ftol = 1e-10;
    double xtol = 1e-10;
    double gtol = 1e-10;
    double epsfcn = 2.2204460e-16;
    double stepfactor = 100;
    int maxiter = 200;
    int maxfev = 0; // 0: no limit on function evaluations
};

struct Result
{
    double bestnorm = 0; // final sum of squared residuals
    double orignorm = 0; // starting sum of squared residuals
    int niter = 0;
    int nfev = 0;
};

enum Status {
    ErrNonFinite = -16, // residuals not finite
    ErrNoFunction = -17,
    ErrNoPoints = -18, // m <= 0
    ErrNoFree = -19, // n <= 0
    ErrInitBounds = -21, // start value outside an active limit
    ErrBounds = -22, // both limits on and lower >= upper
    ErrDof = -24, // fewer points than parameters
    OkChi = 1, // relative reduction of the sum of squares below ftol
    OkPar = 2, // relative change of the parameters below xtol
    OkBoth = 3,
    OkDir = 4, // residuals orthogonal to the Jacobian within gtol
    MaxIter = 5, // still a usable result
    FtolTooSmall = 6,
    XtolTooSmall = 7,
    GtolTooSmall = 8,
};

// Fits p[0..n-1] in place (untouched unless the status is positive). limits
// and config may be null. Returns the status: >= 1 success, <= 0 failure.
VOSSIG_EXPORT int fit(Residuals f, int m, int n, double *p, Limits const *limits, Config const *config,
                      void *priv, Result *result = nullptr);

} // namespace lmfit

#endif // LMFIT_H
