// Runs work with the library's worker pool limited to a number of threads, so that a test can
// show a result does not depend on how the work was split.
#pragma once

#include <functional>

void withThreads(int threads, const std::function<void()>& work);
