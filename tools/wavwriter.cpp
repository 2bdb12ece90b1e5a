/*
 * Samples pass from Write as little-endian bytes into a fixed buffer, which Flush hands to stdio
 * when it is full and once more in Close. The first failure is kept with its error number; after
 * it Write refuses, while Close still closes the file and returns false. Open has to come first,
 * since Write and Close return false without a file.
 */
#include "tools/wavwriter.h"

#include <sys/stat.h>

#include <cerrno>

namespace tools {

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

void Header(uint8_t (&h)[WavWriter::kHeaderBytes], uint32_t rate_hz, uint32_t data_bytes) {
  const char* tags = "RIFF....WAVEfmt ";
  // The dots only hold the place of the RIFF size, stored over them next.
  for (int i = 0; i < 16; ++i) h[i] = static_cast<uint8_t>(tags[i]);
  Put32(h + 4, 36 + data_bytes);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, rate_hz);
  Put32(h + 28, rate_hz * 2);  // bytes per second
  Put16(h + 32, 2);            // bytes per frame
  Put16(h + 34, 16);           // bits per sample
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  Put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

void WavWriter::Failed() {
  // Callers clear errno first, so a stale value is not reported; EIO stands in when the failed
  // call set none.
  if (!failed_) error_ = errno ? errno : EIO;
  failed_ = true;
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz) {
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    Failed();
    return false;
  }
  struct stat st {};
  seekable_ = fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode);
  uint8_t h[kHeaderBytes];
  Header(h, rate_hz, seekable_ ? 0 : static_cast<uint32_t>(kMaxDataBytes));
  errno = 0;
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) Failed();
  return !failed_;
}

void WavWriter::Flush() {
  errno = 0;
  if (used_ && std::fwrite(buffer_, 1, used_, file_) != used_) Failed();
  used_ = 0;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
  if (!file_ || failed_ || too_long_) return false;
  // Subtracting avoids the overflow that adding a huge count could cause: with a cap of 10 and 8
  // written, 3 more are refused whole.
  if (count > max_samples_ - samples_) {
    too_long_ = true;
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    // The buffer size is even, so used_ meets it exactly and no sample is split.
    if (used_ == sizeof buffer_) Flush();
    Put16(buffer_ + used_, static_cast<uint16_t>(samples[i]));
    used_ += 2;
  }
  samples_ += count;
  return !failed_;
}

bool WavWriter::Close() {
  if (!file_) return false;
  Flush();
  // The rate sits in the header already; only the two sizes change.
  uint8_t sizes[8];
  const uint32_t data_bytes = static_cast<uint32_t>(samples_ * 2);
  // Three samples give 6 data bytes and a RIFF size of 42.
  Put32(sizes, 36 + data_bytes);
  Put32(sizes + 4, data_bytes);
  errno = 0;
  if (seekable_ && (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(sizes, 1, 4, file_) != 4 ||
                    std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(sizes + 4, 1, 4, file_) != 4))
    Failed();
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  return !failed_ && !too_long_;
}

}  // namespace tools
