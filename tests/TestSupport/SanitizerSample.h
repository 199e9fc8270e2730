// Under the sanitizers every load and store is checked and the library runs several times slower.
// There a test that repeats one path over a table of inputs runs the first few: they check the
// path's memory, and the Release run checks every case.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif

template <class Range>
auto sanitizerSample(Range& cases, size_t kept = 1) {
  using Case = std::remove_reference_t<decltype(*std::begin(cases))>;
  const std::span<Case> all(std::begin(cases), std::end(cases));
  return kUnderSanitizers ? all.first(std::min(kept, all.size())) : all;
}
