// A mono 16-bit PCM WAV file written as the samples come: the header is
// written first with empty sizes, the samples go out through a small buffer,
// and Close puts the sizes into the header. Memory use does not grow with the
// length of the file.
//
// A WAV header states its sizes in 32 bits: the RIFF size (36 + data bytes)
// caps the data at kMaxDataBytes. A file that would grow past it is refused:
// Write returns false, nothing more is written, and TooLong() says why.
//
// Where the file cannot be rewritten (a pipe, a device), the header states
// the largest size instead, and a reader takes the samples up to the end of
// the stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

class WavWriter {
 public:
  static constexpr uint64_t kHeaderBytes = 44;
  static constexpr uint64_t kMaxDataBytes = (0xFFFFFFFFull - 36) & ~1ull;  // whole 16-bit samples
  static constexpr uint64_t kMaxSamples = kMaxDataBytes / 2;

  // max_samples caps the file below kMaxSamples (for tests of the refusal).
  explicit WavWriter(uint64_t max_samples = kMaxSamples) : max_samples_(max_samples) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file with the header of an empty file; false if it cannot.
  bool Open(const std::string& path, uint32_t rate_hz);
  // Appends samples; false on a write error or when they would pass the cap
  // (then none of them is written).
  bool Write(const int16_t* samples, size_t count);
  // Puts the sizes into the header and closes; false if anything failed
  // since Open. The file is left as a valid WAV of what was written.
  bool Close();

  bool TooLong() const { return too_long_; }
  uint64_t Samples() const { return samples_; }
  // The system's error number of the first failed write (0: none).
  int ErrorNumber() const { return error_; }
  // The open file's descriptor when it is a regular file (its header can be
  // rewritten); -1 otherwise.
  int SeekableDescriptor() const { return file_ && seekable_ ? fileno(file_) : -1; }

 private:
  void Flush();
  void Failed();

  uint64_t max_samples_;
  std::FILE* file_ = nullptr;
  bool seekable_ = false;
  uint64_t samples_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool too_long_ = false;
  size_t used_ = 0;
  uint8_t buffer_[65536];
};

}  // namespace tools
