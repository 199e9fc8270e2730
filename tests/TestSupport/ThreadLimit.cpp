/*
 * Runs the given work inside a TBB task arena capped at the given number of threads.
 */
#include "TestSupport/ThreadLimit.h"

#include <oneapi/tbb/task_arena.h>

void withThreads(int threads, const std::function<void()>& work) {
  oneapi::tbb::task_arena arena(threads);
  arena.execute([&] { work(); });
}
