// A plane fitted by least squares to values at scattered positions, sample by sample: the
// ground under a ring of pixels, or the gradient a patch of values follows.
#pragma once

class PlaneFit {
 public:
  void add(double x, double y, double value);

  // The fitted value at (x, y). Where the positions set no slope (none, one, or all on a line)
  // it is the values' mean.
  double at(double x, double y) const;

 private:
  double n_ = 0, sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0, syy_ = 0, sv_ = 0, sxv_ = 0, syv_ = 0;
};
