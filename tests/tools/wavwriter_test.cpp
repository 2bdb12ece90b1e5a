// The streaming WAV writer: the header it leaves, samples across its buffer,
// and its refusal of a file longer than a header can state.
#include "tools/wavwriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  const std::string s = testsupport::ReadFile(path);
  return Bytes(s.begin(), s.end());
}

using testsupport::Le32;

class WavWriterTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"wavwriter-test"};
  std::string path_ = dir_.Path("out.wav");
};

// A mono 16-bit PCM header whose sizes say `samples` samples.
void ExpectHeader(const Bytes& f, uint32_t rate, uint32_t samples) {
  ASSERT_EQ(f.size(), 44 + 2ull * samples);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(f, 4), f.size() - 8);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(f, 16), 16u);
  EXPECT_EQ(Le32(f, 20), 1u | 1u << 16);  // PCM, mono
  EXPECT_EQ(Le32(f, 24), rate);
  EXPECT_EQ(Le32(f, 28), rate * 2);
  EXPECT_EQ(Le32(f, 32), 2u | 16u << 16);  // 2 bytes a frame, 16 bits
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
  EXPECT_EQ(Le32(f, 40), 2 * samples);
}

TEST_F(WavWriterTest, StreamsSamplesInAnySizeOfPieceAndStatesTheirSize) {
  // More than the writer's buffer holds, in pieces that straddle it.
  std::vector<int16_t> samples(100'003);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919 - 32768);
  tools::WavWriter wav;
  ASSERT_TRUE(wav.Open(path_, 49716));
  for (size_t at = 0, piece = 1; at < samples.size(); at += piece, piece = piece * 3 % 40'000 + 1)
    ASSERT_TRUE(wav.Write(samples.data() + at, std::min(piece, samples.size() - at)));
  ASSERT_TRUE(wav.Close());
  const Bytes f = ReadFile(path_);
  ExpectHeader(f, 49716, static_cast<uint32_t>(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(f[44 + 2 * i] | f[45 + 2 * i] << 8), samples[i]) << "sample " << i;
}

TEST_F(WavWriterTest, AnEmptyFileIsAValidWav) {
  tools::WavWriter wav;
  ASSERT_TRUE(wav.Open(path_, 8000));
  ASSERT_TRUE(wav.Close());
  ExpectHeader(ReadFile(path_), 8000, 0);
}

TEST_F(WavWriterTest, RefusesSamplesPastItsCapAndKeepsWhatFits) {
  tools::WavWriter wav(10);
  const int16_t s[6] = {1, -1, 2, -2, 3, -3};
  ASSERT_TRUE(wav.Open(path_, 49716));
  ASSERT_TRUE(wav.Write(s, 6));
  EXPECT_FALSE(wav.Write(s, 5));
  EXPECT_TRUE(wav.TooLong());
  EXPECT_FALSE(wav.Write(s, 1)) << "nothing more is written once refused";
  EXPECT_FALSE(wav.Close());
  ExpectHeader(ReadFile(path_), 49716, 6);
}

TEST(WavWriter, TheLargestFileStatesItsSizesInAHeader) {
  EXPECT_LE(36 + tools::WavWriter::kMaxDataBytes, 0xFFFFFFFFull);
  EXPECT_GT(36 + tools::WavWriter::kMaxDataBytes + 2, 0xFFFFFFFFull);
  EXPECT_EQ(tools::WavWriter::kMaxSamples * 2, tools::WavWriter::kMaxDataBytes);
}

// A pipe cannot be rewritten: the header states the largest size, and the
// samples follow it to the end of the stream.
TEST_F(WavWriterTest, IntoAPipeTheHeaderStatesTheLargestSize) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  tools::WavWriter wav;
  ASSERT_TRUE(wav.Open("/proc/self/fd/" + std::to_string(pipe_fds[1]), 22050));
  close(pipe_fds[1]);
  const int16_t s[3] = {-32768, 0, 32767};
  ASSERT_TRUE(wav.Write(s, 3));
  ASSERT_TRUE(wav.Close());
  Bytes f(64);
  ssize_t n, got = 0;
  while ((n = read(pipe_fds[0], f.data() + got, f.size() - got)) > 0) got += n;
  close(pipe_fds[0]);
  ASSERT_EQ(got, 50);
  f.resize(50);
  EXPECT_EQ(Le32(f, 4), 36 + tools::WavWriter::kMaxDataBytes);
  EXPECT_EQ(Le32(f, 24), 22050u);
  EXPECT_EQ(Le32(f, 40), tools::WavWriter::kMaxDataBytes);
  EXPECT_EQ(Bytes(f.begin() + 44, f.end()), (Bytes{0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F}));
}

TEST_F(WavWriterTest, CannotOpenADirectory) {
  tools::WavWriter wav;
  EXPECT_FALSE(wav.Open(dir_.path(), 49716));
  EXPECT_FALSE(wav.Close());
}

}  // namespace
