#pragma once

// Delays that a test sets against real time (a request's time-out, a fake
// shop's slowness) are multiplied for slow builds: the sanitized build runs
// several times slower, and a request that normally answers at once must not
// pass for one that timed out.
#ifndef TAVELIN_TEST_TIME_SCALE
#define TAVELIN_TEST_TIME_SCALE 1
#endif

namespace test_timing {

inline constexpr int scale = TAVELIN_TEST_TIME_SCALE;

constexpr int ms(int milliseconds) { return milliseconds * scale; }

} // namespace test_timing
