// A stream resampler for the chip's output: pulls mono 16-bit samples at the
// chip's rate from a source and hands out exactly as many samples at the
// device's rate as asked for. libsoxr does the filtering, at high quality, so
// the pitch that reaches the device is the chip's.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

struct soxr;

namespace pc {

class Resampler {
 public:
  // Fills `out` with `count` samples at the input rate.
  using Source = std::function<void(int16_t* out, int count)>;

  Resampler(double input_hz, double output_hz, Source source);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // False when the resampler could not be set up.
  bool Ok() const { return soxr_ != nullptr; }
  // Writes exactly `count` output samples.
  void Pull(int16_t* out, int count);

 private:
  static constexpr int kInputChunk = 256;
  static size_t Input(void* state, const void** data, size_t requested);

  soxr* soxr_ = nullptr;
  Source source_;
  std::vector<int16_t> input_;
};

}  // namespace pc
