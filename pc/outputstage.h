// The sound card's output stage: the chip's DAC reaches the line output
// through a coupling capacitor, a first-order high-pass at a few hertz.
// A level the chip holds (envelopes frozen at full level after every
// register is cleared) decays to silence within a fraction of a second, as
// on a real card, while the music passes unchanged to the ear.
//
// It runs on the chip's samples at the chip's rate (3,579,545 / 72 Hz),
// before any resampling, in place:
//
//   pc::OutputStage stage;
//   stage.Process(samples, count);
//
// The corner is 49,716 / (2 pi 2048) = 3.9 Hz: the capacitor's charge
// follows the input by 1/2048 of the difference a sample (a 41 ms time
// constant). Integer arithmetic only, so every platform plays the same
// samples. The chip's own renders stay raw: only what a listener hears
// goes through it.
#pragma once
#include <cstdint>

namespace pc {

class OutputStage {
 public:
  static constexpr int kShift = 11;  // the charge moves 1/2048 of the way a sample

  void Process(int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
      const int64_t in = static_cast<int64_t>(samples[i]) * kOne;
      charge_ += (in - charge_) >> kShift;
      const int64_t out = (in - charge_ + kOne / 2) >> kFraction;
      samples[i] = static_cast<int16_t>(out < -32768 ? -32768 : out > 32767 ? 32767 : out);
    }
  }

  void Reset() { charge_ = 0; }

 private:
  static constexpr int kFraction = 16;
  static constexpr int64_t kOne = int64_t{1} << kFraction;
  int64_t charge_ = 0;  // the capacitor's level, in 1/65536 of a sample step
};

}  // namespace pc
