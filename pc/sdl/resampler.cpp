/*
 * Pull asks soxr for output, and soxr calls Input back whenever it needs more, so the source runs
 * inside Pull on the caller's thread.
 */
#include "pc/sdl/resampler.h"

#include <soxr.h>

#include <cstring>

namespace pc {

Resampler::Resampler(double input_hz, double output_hz, Source source)
    : source_(std::move(source)), input_(kInputChunk) {
  soxr_io_spec_t io_spec = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io_spec.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t s = soxr_create(input_hz, output_hz, 1, &error, &io_spec, &quality, &runtime);
  if (error || !s) return;
  // soxr keeps this pointer for its callbacks, so the object must stay at one address.
  if (soxr_set_input_fn(s, &Resampler::Input, this, kInputChunk)) {
    soxr_delete(s);
    return;
  }
  soxr_ = s;
}

Resampler::~Resampler() {
  if (soxr_) soxr_delete(soxr_);
}

size_t Resampler::Input(void* state, const void** data, size_t requested) {
  auto* self = static_cast<Resampler*>(state);
  // Never more than input_ holds, and never 0, which soxr would take as the end of the stream.
  const int n = requested == 0 || requested > kInputChunk ? kInputChunk : static_cast<int>(requested);
  self->source_(self->input_.data(), n);
  *data = self->input_.data();
  return static_cast<size_t>(n);
}

void Resampler::Pull(int16_t* out, int count) {
  while (count > 0) {
    const size_t done = soxr_output(soxr_, out, static_cast<size_t>(count));
    // No progress would loop forever, so the rest becomes silence.
    if (done == 0) {
      std::memset(out, 0, sizeof(int16_t) * count);
      return;
    }
    out += done;
    count -= static_cast<int>(done);
  }
}

}  // namespace pc
