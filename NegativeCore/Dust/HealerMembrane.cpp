// The membrane through a repair's ring: Laplace's equation over the repair's pixels with the
// ring's values held, solved by conjugate gradients (a repair holds a few thousand pixels at
// most, across which the solve settles within a few tens of steps).
#include "Dust/HealerMembrane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Healer {

namespace {

// Ties the pixels of a group that no known pixel reaches to their first guess, so they still
// have an answer.
constexpr double kHold = 1e-4;
constexpr double kSettled = 2e-5;  // log10, the largest step's residual
constexpr int kMostSteps = 400;

}  // namespace

Membrane::Membrane(int64_t width, int64_t height, std::vector<int64_t> unknown,
                   const std::vector<char>& known)
    : unknown_(std::move(unknown)) {
  std::sort(unknown_.begin(), unknown_.end());
  unknown_.erase(std::unique(unknown_.begin(), unknown_.end()), unknown_.end());
  const size_t n = unknown_.size();
  solved_.resize(n), fixed_.resize(n), diagonal_.resize(n);
  const auto indexOf = [&](int64_t i) -> int32_t {
    const auto at = std::lower_bound(unknown_.begin(), unknown_.end(), i);
    return at != unknown_.end() && *at == i ? static_cast<int32_t>(at - unknown_.begin()) : -1;
  };
  for (size_t k = 0; k < n; ++k) {
    const int64_t i = unknown_[k], x = i % width, y = i / width;
    const int64_t around[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1,
                               y > 0 ? i - width : -1, y + 1 < height ? i + width : -1};
    double count = 0;
    for (int j = 0; j < 4; ++j) {
      solved_[k][j] = -1, fixed_[k][j] = -1;
      if (around[j] < 0) continue;
      if (const int32_t m = indexOf(around[j]); m >= 0) {
        solved_[k][j] = m, count += 1;
      } else if (known[size_t(around[j])]) {
        fixed_[k][j] = around[j], count += 1;
      }
    }
    diagonal_[k] = count;
  }
  // Groups of solved pixels that reach no known pixel hold to their guess.
  std::vector<char> seen(n, 0);
  std::vector<size_t> group, stack;
  held_.assign(n, 0);
  for (size_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    group.clear(), stack.assign(1, start), seen[start] = 1;
    bool anchored = false;
    while (!stack.empty()) {
      const size_t k = stack.back();
      stack.pop_back();
      group.push_back(k);
      for (int j = 0; j < 4; ++j) {
        anchored = anchored || fixed_[k][j] >= 0;
        if (const int32_t m = solved_[k][j]; m >= 0 && !seen[size_t(m)])
          seen[size_t(m)] = 1, stack.push_back(size_t(m));
      }
    }
    if (!anchored)
      for (const size_t k : group) held_[k] = 1, diagonal_[k] += kHold;
  }
}

void Membrane::solve(float* plane) const {
  const size_t n = unknown_.size();
  if (n == 0) return;
  std::vector<double> b(n), u(n), r(n), z(n), p(n), q(n);
  for (size_t k = 0; k < n; ++k) {
    u[k] = plane[unknown_[k]];
    double sum = held_[k] ? kHold * u[k] : 0.0;
    for (const int64_t f : fixed_[k])
      if (f >= 0) sum += plane[f];
    b[k] = sum;
  }
  const auto apply = [&](const std::vector<double>& v, std::vector<double>& out) {
    for (size_t k = 0; k < n; ++k) {
      double a = diagonal_[k] * v[k];
      for (const int32_t m : solved_[k])
        if (m >= 0) a -= v[size_t(m)];
      out[k] = a;
    }
  };
  // Conjugate gradients, preconditioned by the diagonal.
  apply(u, q);
  double rz = 0;
  for (size_t k = 0; k < n; ++k)
    r[k] = b[k] - q[k], z[k] = r[k] / diagonal_[k], p[k] = z[k], rz += r[k] * z[k];
  for (int step = 0; step < kMostSteps; ++step) {
    double largest = 0;
    for (size_t k = 0; k < n; ++k) largest = std::max(largest, std::abs(z[k]));
    if (largest < kSettled) break;
    apply(p, q);
    double pq = 0;
    for (size_t k = 0; k < n; ++k) pq += p[k] * q[k];
    if (!(pq > 0)) break;
    const double alpha = rz / pq;
    double next = 0;
    for (size_t k = 0; k < n; ++k) {
      u[k] += alpha * p[k];
      r[k] -= alpha * q[k];
      z[k] = r[k] / diagonal_[k];
      next += r[k] * z[k];
    }
    const double beta = next / rz;
    rz = next;
    for (size_t k = 0; k < n; ++k) p[k] = z[k] + beta * p[k];
  }
  for (size_t k = 0; k < n; ++k) plane[unknown_[k]] = static_cast<float>(u[k]);
}

}  // namespace Healer
