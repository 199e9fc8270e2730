/*
 * Keeps nine running sums so add costs constant time and at solves the least-squares plane from
 * them without storing any samples.
 */
#include "Support/PlaneFit.h"

void PlaneFit::add(double x, double y, double value) {
  n_ += 1, sx_ += x, sy_ += y, sxx_ += x * x, sxy_ += x * y, syy_ += y * y;
  sv_ += value, sxv_ += x * value, syv_ += y * value;
}

double PlaneFit::at(double x, double y) const {
  if (n_ <= 0) return 0;
  // Centred on the samples' mean, so the slopes come from their covariances.
  const double mx = sx_ / n_, my = sy_ / n_, mv = sv_ / n_;
  const double cxx = sxx_ / n_ - mx * mx, cxy = sxy_ / n_ - mx * my, cyy = syy_ / n_ - my * my;
  const double cxv = sxv_ / n_ - mx * mv, cyv = syv_ / n_ - my * mv;
  const double det = cxx * cyy - cxy * cxy;
  if (!(det > 1e-12)) return mv;
  // Cramer's rule on the 2×2 covariance system gives the x and y slopes a and b.
  const double a = (cxv * cyy - cyv * cxy) / det, b = (cyv * cxx - cxv * cxy) / det;
  return mv + a * (x - mx) + b * (y - my);
}
