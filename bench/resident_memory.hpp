#pragma once
// The process's resident memory, for the benchmarks that print memory after
// repeated calls.

#include <unistd.h>

#include <cstdio>

namespace tolvia::bench {

// Resident set size of this process in MiB (/proc/self/statm), 0 when unreadable.
inline double ResidentMiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  if (read != 2) return 0;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace tolvia::bench
