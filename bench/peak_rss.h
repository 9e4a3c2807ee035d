#pragma once
// The process's high-water resident memory, for benchmarks that report what a run held.

#include <sys/resource.h>

inline long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
