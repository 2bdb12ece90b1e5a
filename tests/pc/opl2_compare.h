// Comparison of two mono renders, as the reference set measures its emulators: the best
// integer lag by correlation, the RMS of the difference relative to the reference at that lag,
// and the mean absolute difference of 20 ms RMS envelopes where louder than -60 dBFS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opl2test {

struct Comparison {
  int lag = 0;               // B[n + lag] is compared with A[n]
  double relative_rms = 0;   // RMS(A - B) / RMS(A)
  double correlation = 0;
  double envelope_db = 0;    // mean |envelope difference|, dB
  int envelope_windows = 0;
};

Comparison Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int max_lag);
// Reads a mono 16-bit PCM WAV; false if it is missing or of another kind.
bool ReadMonoWav(const std::string& path, std::vector<int16_t>* samples);

}  // namespace opl2test
