#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/adlibcard.h"
#include "pc/opl2.h"
#include "tests/pc/opl2_compare.h"
#include "tools/oplstream.h"

namespace {

using Writes = std::initializer_list<std::pair<uint8_t, uint8_t>>;

const std::string kReferenceDir = OPL2_REFERENCE_DIR;
constexpr double kRateHz = 3579545.0 / 72.0;

void Write(pc::Opl2& chip, Writes writes) {
  for (auto [reg, value] : writes) chip.WriteRegister(reg, value);
}

std::vector<int16_t> Samples(pc::Opl2& chip, int count) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  chip.Generate(out.data(), count);
  return out;
}

// Channel 0 as one sine voice: instant attack, no decay, held; the modulator silent.
constexpr Writes kSineVoice = {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3f}, {0x43, 0x00},
                               {0x60, 0xf0}, {0x63, 0xf0}, {0x80, 0x07}, {0x83, 0x07},
                               {0xa0, 0x44}};

std::vector<int16_t> RenderStream(const std::string& path) {
  std::ifstream in(path);
  std::vector<tools::OplEvent> events;
  std::string error;
  if (!in || !tools::ParseOplStream(in, &events, &error)) return {};
  return tools::RenderOplStream(events);
}

// Every paced stream with the die-level model's render of it, and how close we come: 0.001
// relative RMS at lag 0 everywhere (most are bit-exact; see docs/OPL2.md).
struct PacedCase {
  const char* name;
  double max_relative_rms;  // at lag 0
  double max_envelope_db;   // mean 20 ms RMS envelope difference where louder than -60 dBFS
};

void PrintTo(const PacedCase& c, std::ostream* os) { *os << c.name; }

class ReferenceTest : public ::testing::TestWithParam<PacedCase> {};

std::string StreamPath(const std::string& name) { return kReferenceDir + "/" + name + ".txt"; }

TEST_P(ReferenceTest, MatchesDieLevelModelAtLagZero) {
  const PacedCase& c = GetParam();
  std::vector<int16_t> die;
  ASSERT_TRUE(opl2test::ReadMonoWav(kReferenceDir + "/lle_" + c.name + ".wav", &die))
      << "reference render missing: " << kReferenceDir << "/lle_" << c.name << ".wav";
  const std::vector<int16_t> ours = RenderStream(StreamPath(c.name));
  ASSERT_EQ(ours.size(), die.size()) << "reference stream missing or unreadable: " << c.name;
  const opl2test::Comparison best = opl2test::Compare(die, ours, 8);
  const opl2test::Comparison at0 = opl2test::Compare(die, ours, 0);
  std::printf("[ %s ] best lag %+d  lag 0: relative RMS %.6f  correlation %.6f  envelope %.4f dB\n",
              c.name, best.lag, at0.relative_rms, at0.correlation, at0.envelope_db);
  EXPECT_EQ(best.lag, 0);
  EXPECT_LE(at0.relative_rms, c.max_relative_rms);
  EXPECT_LE(at0.envelope_db, c.max_envelope_db);
}

INSTANTIATE_TEST_SUITE_P(
    Paced, ReferenceTest,
    ::testing::Values(
        PacedCase{"one_note", 0.001, 0.01},
        PacedCase{"feedback_waveforms", 0.001, 0.01},
        PacedCase{"nine_channel_chord_lfo", 0.001, 0.01},
        PacedCase{"nine_channel_chord", 0.001, 0.01},
        PacedCase{"total_level_steps", 0.001, 0.01},
        PacedCase{"deep_vibrato", 0.001, 0.01},
        PacedCase{"deep_tremolo", 0.001, 0.01},
        PacedCase{"envelope_rates_split0_a", 0.001, 0.01},
        PacedCase{"envelope_rates_split1_a", 0.001, 0.01},
        PacedCase{"envelope_rates_split0_b", 0.001, 0.01},
        PacedCase{"envelope_rates_split1_b", 0.001, 0.01},
        PacedCase{"rhythm_a", 0.001, 0.01},
        PacedCase{"rhythm_b", 0.001, 0.01},
        PacedCase{"rhythm_c", 0.001, 0.01},
        PacedCase{"rhythm_d", 0.001, 0.01},
        PacedCase{"nine_channels_a", 0.001, 0.01},
        PacedCase{"nine_channels_b", 0.001, 0.01},
        PacedCase{"nine_channels_c", 0.001, 0.01},
        PacedCase{"nine_channels_d", 0.001, 0.01},
        PacedCase{"nine_channels_e", 0.001, 0.01},
        PacedCase{"nine_channels_f", 0.001, 0.01},
        PacedCase{"lfo_depths_a", 0.001, 0.01},
        PacedCase{"lfo_depths_b", 0.001, 0.01},
        PacedCase{"pitch_changes", 0.001, 0.01},
        PacedCase{"level_changes", 0.001, 0.01},
        PacedCase{"waveform_select", 0.001, 0.01},
        PacedCase{"timers_csm", 0.001, 0.01}),
    [](const auto& info) { return std::string(info.param.name); });

// Small experiments against the die-level model, each pinning one behaviour (its stream's
// first line says which): ours must give the die's render sample for sample. A render named
// _from_N holds the die's samples from sample N on.
struct Experiment {
  const char* name;
  const char* render;  // the die's render, if not lle_NAME.wav
  size_t from;
};

void PrintTo(const Experiment& e, std::ostream* os) { *os << e.name; }

class ExperimentTest : public ::testing::TestWithParam<Experiment> {};

TEST_P(ExperimentTest, MatchesDieLevelModelSampleForSample) {
  const Experiment& e = GetParam();
  const std::string dir = OPL2_EXPERIMENTS_DIR;
  std::vector<int16_t> die;
  const std::string render = dir + "/" + (e.render ? e.render : "lle_" + std::string(e.name) + ".wav");
  ASSERT_TRUE(opl2test::ReadMonoWav(render, &die)) << render;
  const std::vector<int16_t> ours = RenderStream(dir + "/" + e.name + ".txt");
  ASSERT_GE(ours.size(), e.from + die.size()) << "stream missing or short: " << e.name;
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < die.size(); ++i) {
    if (ours[e.from + i] == die[i]) continue;
    if (differing++ == 0) first = e.from + i;
  }
  EXPECT_EQ(differing, 0u) << "first at sample " << first << ": die " << die[first - e.from]
                           << ", ours " << ours[first];
}

INSTANTIATE_TEST_SUITE_P(
    Die, ExperimentTest,
    ::testing::Values(
        Experiment{"envelope_counter_wrap", "lle_envelope_counter_wrap_from_523600.wav", 523600},
        Experiment{"envelope_counter_wrap", "lle_envelope_counter_wrap_from_1047976.wav", 1047976},
        Experiment{"envelope_counter_wrap_high_rates", "lle_envelope_counter_wrap_high_rates_from_523900.wav", 523900},
        Experiment{"envelope_counter_wrap_high_rates", "lle_envelope_counter_wrap_high_rates_from_1048100.wav", 1048100},
        Experiment{"rate_write_attack", nullptr, 0},
        Experiment{"rate_write_decay", nullptr, 0},
        Experiment{"rate_write_decay_odd_sample", nullptr, 0},
        Experiment{"rate_write_sustain_level", nullptr, 0},
        Experiment{"rate_write_release", nullptr, 0},
        Experiment{"rate_write_egt", nullptr, 0},
        Experiment{"rate_write_ksr", nullptr, 0},
        Experiment{"field_write_multiple", nullptr, 0},
        Experiment{"field_write_am", nullptr, 0},
        Experiment{"field_write_vib", nullptr, 0},
        Experiment{"field_write_total_level", nullptr, 0},
        Experiment{"field_write_ksl", nullptr, 0},
        Experiment{"field_write_waveform", nullptr, 0},
        Experiment{"field_write_feedback", nullptr, 0},
        Experiment{"field_write_connection", nullptr, 0},
        Experiment{"patch_rewrite_around_key_on", nullptr, 0},
        Experiment{"tremolo_depth_write", nullptr, 0},
        Experiment{"vibrato_depth_write", nullptr, 0},
        Experiment{"vibrato_depth_write_odd_sample", nullptr, 0},
        Experiment{"attack_rate_raised_mid_attack", nullptr, 0},
        Experiment{"attack_rates_48_to_59", nullptr, 0},
        Experiment{"decay_release_rates_44_to_63", nullptr, 0},
        Experiment{"key_off_in_attack", nullptr, 0},
        Experiment{"csm_timer_start_and_restart", nullptr, 0},
        Experiment{"csm_timer_start_phases", nullptr, 0},
        Experiment{"csm_held_note", nullptr, 0},
        Experiment{"csm_key_on_beside_written_keys", nullptr, 0},
        Experiment{"csm_timer_start_beside_overflow", nullptr, 0},
        Experiment{"timer_reload_after_overflow", nullptr, 0},
        Experiment{"csm_mode_write_after_overflow", nullptr, 0},
        Experiment{"csm_key_on_beside_key_offs", nullptr, 0},
        Experiment{"csm_two_frame_key_on_decay", nullptr, 0},
        Experiment{"rhythm_drums_keyed_together", nullptr, 0},
        Experiment{"rhythm_mode_left_feedback", nullptr, 0},
        Experiment{"rhythm_mode_entered_cymbal_phase", nullptr, 0},
        Experiment{"unused_channel_addresses_e_f", nullptr, 0},
        Experiment{"unused_channel_addresses_9_b", nullptr, 0},
        Experiment{"modulator_falls_silent", nullptr, 0},
        Experiment{"key_on_modulator_input_from_silence", nullptr, 0},
        Experiment{"modulator_keyed_off_in_attack", nullptr, 0},
        Experiment{"key_scale_rate_block_write", nullptr, 0},
        Experiment{"note_select_write", nullptr, 0},
        Experiment{"sustain_level_below_decay", nullptr, 0},
        Experiment{"release_into_off_zone", nullptr, 0},
        Experiment{"parked_feedback_loop", "lle_parked_feedback_loop_from_0.wav", 0},
        Experiment{"parked_feedback_loop", "lle_parked_feedback_loop_from_65400.wav", 65400},
        Experiment{"parked_feedback_loop", "lle_parked_feedback_loop_from_131000.wav", 131000}),
    [](const auto& info) {
      return std::string(info.param.name) + (info.param.from ? "_from_" + std::to_string(info.param.from) : "");
    });

// A long render held to the die-level model's by a fingerprint: FNV-1a 64 of each block.
struct Fingerprint {
  size_t samples = 0, block = 0;
  std::vector<uint64_t> hashes;
};

bool ReadFingerprint(const std::string& path, Fingerprint* f) {
  std::ifstream in(path);
  std::string line, word;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields >> word;
    if (word == "samples") fields >> f->samples;
    else if (word == "block") fields >> f->block;
    else f->hashes.push_back(std::stoull(word, nullptr, 16));
  }
  return f->block != 0 && f->hashes.size() == (f->samples + f->block - 1) / f->block;
}

uint64_t BlockHash(const std::vector<int16_t>& x, size_t from, size_t to) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = from; i < to; ++i) {
    const uint16_t v = static_cast<uint16_t>(x[i]);
    h = (h ^ (v & 0xff)) * 1099511628211ull;
    h = (h ^ (v >> 8)) * 1099511628211ull;
  }
  return h;
}

// The intro's music from the timer tick for 150 s, every write in a slot of its own (made by
// scripts/intro-music-stream.sh and kept, so a change to the module leaves it valid): past
// frame 2^19, where the envelope counter first runs over, and past the tune's loop. Every block
// matches the die's.
TEST(Opl2IntroMusic, MatchesDieLevelModelFor150Seconds) {
  Fingerprint die;
  ASSERT_TRUE(ReadFingerprint(kReferenceDir + "/lle_intro_music_150s.fnv", &die));
  const std::vector<int16_t> ours = RenderStream(kReferenceDir + "/intro_music_150s.txt");
  ASSERT_EQ(ours.size(), die.samples);
  ASSERT_GT(ours.size(), 150u * 49716 - 1);
  for (size_t b = 0; b < die.hashes.size(); ++b) {
    const size_t from = b * die.block;
    EXPECT_EQ(BlockHash(ours, from, std::min(ours.size(), from + die.block)), die.hashes[b])
        << "samples " << from << "-" << from + die.block - 1 << " differ from the die's";
  }
}

// Rising zero crossings, linearly interpolated, over [from, to).
std::vector<double> RisingCrossings(const std::vector<int16_t>& x, size_t from, size_t to) {
  std::vector<double> t;
  for (size_t i = from; i + 1 < to; ++i)
    if (x[i] < 0 && x[i + 1] >= 0) t.push_back(double(i) + double(-x[i]) / (x[i + 1] - x[i]));
  return t;
}

TEST(Opl2Pitch, OneNoteIsF_NumberTimesBlockTimesMultiple) {
  const std::vector<int16_t> ours = RenderStream(kReferenceDir + "/one_note.txt");
  ASSERT_GT(ours.size(), 24000u) << "reference stream missing: " << kReferenceDir;
  const std::vector<double> t = RisingCrossings(ours, 1000, 24000);
  ASSERT_GT(t.size(), 100u);
  const double hz = double(t.size() - 1) * kRateHz / (t.back() - t.front());
  const double expected = 0x244 * 16.0 * 1.0 * 49715.9 / 1048576.0;
  EXPECT_NEAR(expected, 439.99, 0.005);
  EXPECT_NEAR(hz / expected - 1.0, 0.0, 10e-6) << hz << " Hz";
}

// 01h bit 5 gates the waveform writes: while it is clear a write is lost (the operator keeps
// the sine it starts with), and a waveform chosen while it was set plays on after it clears.
TEST(Opl2Waveform, SelectEnableGatesTheWrites) {
  struct Case { const char* what; Writes writes; bool half_sine; };
  const Case cases[] = {
      {"written while enabled", {{0x01, 0x20}, {0xe3, 0x01}}, true},
      {"written while disabled", {{0x01, 0x00}, {0xe3, 0x01}}, false},
      {"enabled again after the write", {{0x01, 0x00}, {0xe3, 0x01}, {0x01, 0x20}}, false},
      {"disabled after the write", {{0x01, 0x20}, {0xe3, 0x01}, {0x01, 0x00}}, true},
  };
  for (const Case& c : cases) {
    pc::Opl2 chip;
    chip.Reset();
    Write(chip, kSineVoice);
    Write(chip, c.writes);
    Write(chip, {{0xb0, 0x32}});
    const std::vector<int16_t> out = Samples(chip, 4000);
    const int16_t low = *std::min_element(out.begin(), out.end());
    if (c.half_sine) {
      EXPECT_GE(low, -1) << c.what << ": a half-sine has no negative half";
    } else {
      EXPECT_LT(low, -4000) << c.what << ": a full sine";
    }
  }
}

TEST(Opl2Waveform, AllFourShapes) {
  struct Shape { uint8_t wave; int min_low, max_low; double positive_share; };
  for (const Shape& s : {Shape{0, -4100, -4000, 0.5}, Shape{1, -1, 0, 0.5},
                         Shape{2, -1, 0, 1.0}, Shape{3, -1, 0, 0.5}}) {
    pc::Opl2 chip;
    chip.Reset();
    Write(chip, kSineVoice);
    Write(chip, {{0x01, 0x20}, {0xe3, s.wave}, {0xb0, 0x32}});
    const std::vector<int16_t> out = Samples(chip, 11300);  // 100 periods
    const int16_t low = *std::min_element(out.begin(), out.end());
    const double positive = double(std::count_if(out.begin(), out.end(), [](int16_t v) { return v > 0; }));
    EXPECT_GE(low, s.min_low) << int(s.wave);
    EXPECT_LE(low, s.max_low) << int(s.wave);
    EXPECT_NEAR(positive / double(out.size()), s.positive_share, 0.02) << int(s.wave);
  }
}

// Rhythm instruments: a sounding voice on the drum operators (any tone will do).
void SetUpRhythmVoices(pc::Opl2& chip) {
  for (uint8_t slot : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
    Write(chip, {{uint8_t(0x20 + slot), 0x21}, {uint8_t(0x40 + slot), 0x00},
                 {uint8_t(0x60 + slot), 0xf0}, {uint8_t(0x80 + slot), 0x07}});
  }
  for (uint8_t c : {6, 7, 8}) Write(chip, {{uint8_t(0xa0 + c), 0x44}, {uint8_t(0xb0 + c), 0x12}});
}

TEST(Opl2Rhythm, EachInstrumentKeyedAloneSounds) {
  for (uint8_t bit : {0x10, 0x08, 0x04, 0x02, 0x01}) {
    pc::Opl2 chip;
    chip.Reset();
    SetUpRhythmVoices(chip);
    Write(chip, {{0xbd, 0x20}});
    const std::vector<int16_t> quiet = Samples(chip, 2000);
    // A released operator at maximum attenuation is off: 0 on both halves of its wave.
    EXPECT_EQ(quiet, std::vector<int16_t>(quiet.size(), 0));
    Write(chip, {{0xbd, uint8_t(0x20 | bit)}});
    const std::vector<int16_t> out = Samples(chip, 2000);
    const int peak = std::abs(*std::max_element(out.begin(), out.end(),
                                                [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }));
    EXPECT_GT(peak, 1000) << "instrument bit " << int(bit);
  }
}

// The hi-hat and the cymbal both take their phase from channel 7's modulator and channel 8's
// carrier: retuning either channel changes both instruments.
TEST(Opl2Rhythm, HiHatAndCymbalShareChannel7And8Phase) {
  auto render = [](uint8_t bit, uint8_t retune_reg) {
    pc::Opl2 chip;
    chip.Reset();
    SetUpRhythmVoices(chip);
    if (retune_reg) Write(chip, {{retune_reg, 0x9b}});
    Write(chip, {{0xbd, uint8_t(0x20 | bit)}});
    return Samples(chip, 4000);
  };
  for (uint8_t bit : {0x01, 0x02}) {
    const std::vector<int16_t> base = render(bit, 0);
    EXPECT_NE(base, render(bit, 0xa7)) << "channel 7 retuned, instrument " << int(bit);
    EXPECT_NE(base, render(bit, 0xa8)) << "channel 8 retuned, instrument " << int(bit);
  }
}

// With both phases standing still (F-number 0) the hi-hat's phase follows only the noise, so
// its output is the noise bit sequence: no 64-sample stretch of it comes back within a second.
TEST(Opl2Rhythm, NoiseDoesNotRepeatWithinASecond) {
  pc::Opl2 chip;
  chip.Reset();
  SetUpRhythmVoices(chip);
  Write(chip, {{0xa7, 0}, {0xb7, 0}, {0xa8, 0}, {0xb8, 0}, {0xbd, 0x21}});
  Samples(chip, 100);
  const std::vector<int16_t> out = Samples(chip, 49716 + 64);
  // The hi-hat's two levels, split halfway (the silent operators' -1s move them a little).
  const auto [low, high] = std::minmax_element(out.begin(), out.end());
  const int split = (*low + *high) / 2;
  std::vector<uint64_t> windows(49716 + 1);
  uint64_t w = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    w = (w << 1) | (out[i] > split ? 1u : 0u);
    if (i >= 63) windows[i - 63] = w;
  }
  EXPECT_NE(std::count(out.begin(), out.end(), out[0]), long(out.size())) << "no noise";
  for (size_t p = 1; p < windows.size(); ++p) ASSERT_NE(windows[p], windows[0]) << "repeats after " << p;
}

TEST(Opl2Timers, DetectionProbeAnswersAsACard) {
  pc::AdlibCard card;
  ASSERT_TRUE(card.Decodes(0x388));
  ASSERT_TRUE(card.Decodes(0x389));
  ASSERT_FALSE(card.Decodes(0x38a));
  auto out = [&](uint8_t reg, uint8_t value) {
    card.PortOut(0x388, reg);
    card.PortOut(0x389, value);
  };
  out(0x04, 0x60);
  out(0x04, 0x80);
  EXPECT_EQ(card.PortIn(0x388) & 0xe0, 0x00);
  out(0x02, 0xff);
  out(0x04, 0x21);
  int16_t buffer[5];
  card.Chip().Generate(buffer, 5);  // 100 us
  EXPECT_EQ(card.PortIn(0x388) & 0xe0, 0xc0);
  EXPECT_EQ(card.PortIn(0x389), 0xff);
  out(0x04, 0x80);
  EXPECT_EQ(card.PortIn(0x388) & 0xe0, 0x00);
}

// Samples from a flags reset until the flag shows, for each timer.
int SamplesUntil(pc::Opl2& chip, uint8_t flag, int limit) {
  int16_t s;
  for (int n = 1; n <= limit; ++n) {
    chip.Generate(&s, 1);
    if (chip.ReadStatus() & flag) return n;
  }
  return -1;
}

// CSM: each overflow of timer 1 keys every operator on for one frame. An attack at rate 60
// gets there at once and sounds a burst; a slower one gets no step in that frame, so with a
// slow release its level never piles up from burst to burst.
TEST(Opl2Csm, OneFrameKeyOnSoundsOnlyInstantAttacks) {
  struct Case { const char* what; uint8_t attack_decay; bool sounds; };
  const Case cases[] = {{"attack rate 15", 0xf0, true}, {"attack rate 13", 0xd0, false}};
  for (const Case& c : cases) {
    pc::Opl2 chip;
    chip.Reset();
    Write(chip, kSineVoice);
    Write(chip, {{0x63, c.attack_decay}, {0x83, 0x01}, {0xb0, 0x12}});  // release rate 1, key off
    Write(chip, {{0x02, 0xf0}, {0x04, 0x01}, {0x08, 0x80}});  // a burst every 64 samples
    const std::vector<int16_t> out = Samples(chip, 40000);
    int loudest = 0;
    for (int16_t v : out) loudest = std::max(loudest, std::abs(int(v)));
    if (c.sounds) {
      EXPECT_GT(loudest, 1000) << c.what;
    } else {
      EXPECT_LE(loudest, 1) << c.what;
    }
  }
}

TEST(Opl2Timers, PeriodsMasksAndReset) {
  pc::Opl2 chip;
  chip.Reset();
  Write(chip, {{0x02, 0x00}, {0x03, 0x00}, {0x04, 0x03}});
  SamplesUntil(chip, 0x40, 2000);
  chip.WriteRegister(0x04, 0x80);
  EXPECT_EQ(chip.ReadStatus(), 0);
  EXPECT_EQ(SamplesUntil(chip, 0x40, 2000), 256 * 4) << "timer 1: 80 us a count";
  EXPECT_EQ(chip.ReadStatus() & 0x80, 0x80);
  SamplesUntil(chip, 0x20, 5000);
  chip.WriteRegister(0x04, 0x80);
  EXPECT_EQ(SamplesUntil(chip, 0x20, 5000), 256 * 16) << "timer 2: 320 us a count";

  chip.WriteRegister(0x04, 0x80);
  Write(chip, {{0x04, 0x42}});  // timer 1 masked, timer 2 running
  EXPECT_EQ(SamplesUntil(chip, 0x40, 3000), -1);
  EXPECT_EQ(chip.ReadStatus() & 0xe0, 0x00 | (chip.ReadStatus() & 0xa0));
  Write(chip, {{0x04, 0x80}, {0x04, 0x00}});  // both stopped
  EXPECT_EQ(SamplesUntil(chip, 0xe0, 10000), -1);
}

// A key-on is heard kOutputLatency samples after it is written, on channel 0 as on channel 8,
// and not before.
TEST(Opl2Writes, TakeEffectAtTheNextFrame) {
  for (const uint8_t channel : {0, 8}) {
    const uint8_t mod = uint8_t(channel / 3 * 8 + channel % 3), car = uint8_t(mod + 3);
    pc::Opl2 chip;
    chip.Reset();
    Write(chip, {{uint8_t(0x20 + mod), 0x21}, {uint8_t(0x23 + mod), 0x21}, {uint8_t(0x40 + mod), 0x3f},
                 {uint8_t(0x40 + car), 0x00}, {uint8_t(0x60 + car), 0xf0}, {uint8_t(0x80 + car), 0x07},
                 {uint8_t(0xa0 + channel), 0x44}});
    EXPECT_EQ(Samples(chip, 10), std::vector<int16_t>(10, 0));
    chip.WriteRegister(uint8_t(0xb0 + channel), 0x32);
    const std::vector<int16_t> out = Samples(chip, pc::Opl2::kOutputLatency + 1);
    EXPECT_EQ(out[0], 0) << "channel " << int(channel);
    EXPECT_GT(out[pc::Opl2::kOutputLatency], 100) << "channel " << int(channel);
  }
}

// A key-on reaches the operators' state a frame before the rest of the write; one taken back
// before any sample is generated must leave nothing behind (no operator held in an attack).
TEST(Opl2Writes, KeyOnTakenBackAtOnceLeavesSilence) {
  pc::Opl2 chip;
  chip.Reset();
  Write(chip, kSineVoice);
  Write(chip, {{0x63, 0x00}, {0xb0, 0x32}, {0xb0, 0x12}});  // attack rate 0: it would never end
  const std::vector<int16_t> out = Samples(chip, 2000);
  EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
}

// AR 14 without key scaling gives the attack rates 56, 57, 58 and 59 at blocks 0, 2, 4 and 6;
// their largest step must still end the attack at full level, not wrap past it.
TEST(Opl2Envelope, FastAttackRatesReachFullLevel) {
  for (const uint8_t block : {0, 2, 4, 6}) {
    pc::Opl2 chip;
    chip.Reset();
    Write(chip, {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3f}, {0x43, 0x00}, {0x63, 0xe0}, {0x83, 0x07},
                 {0xa0, 0x44}, {0xb0, uint8_t(0x22 | block << 2)}});
    const std::vector<int16_t> out = Samples(chip, 2000);  // a whole period even at block 0
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 3000) << "block " << int(block);
  }
}

TEST(Opl2State, CopiesAndResetsAsPlainValue) {
  pc::Opl2 chip;
  chip.Reset();
  Write(chip, kSineVoice);
  Write(chip, {{0xb0, 0x32}});
  Samples(chip, 500);
  pc::Opl2 copy = chip;
  EXPECT_EQ(Samples(chip, 1000), Samples(copy, 1000));
  chip.Reset();
  EXPECT_EQ(Samples(chip, 100), std::vector<int16_t>(100, 0));
  EXPECT_EQ(chip.ReadStatus(), 0);
}

}  // namespace
