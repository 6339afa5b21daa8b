// A machine whose clock runs ahead, for one browser test: preloaded into a tolvia-serve of
// its own, it moves the wall clock (never the monotonic one) forward by the seconds in
// TOLVIA_TEST_CLOCK_AHEAD_SECONDS. The test compiles it with the system's C compiler.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static long long ahead_seconds(void) {
  static long long seconds = -1;
  if (seconds < 0) {
    const char* text = getenv("TOLVIA_TEST_CLOCK_AHEAD_SECONDS");
    seconds = text ? atoll(text) : 0;
  }
  return seconds;
}

int clock_gettime(clockid_t id, struct timespec* ts) {
  static int (*real)(clockid_t, struct timespec*) = 0;
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  int result = real(id, ts);
  if (result == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) ts->tv_sec += ahead_seconds();
  return result;
}

int gettimeofday(struct timeval* tv, void* tz) {
  (void)tz;
  struct timespec ts;
  int result = clock_gettime(CLOCK_REALTIME, &ts);
  if (result == 0 && tv) {
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
  }
  return result;
}

time_t time(time_t* out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (out) *out = ts.tv_sec;
  return ts.tv_sec;
}
