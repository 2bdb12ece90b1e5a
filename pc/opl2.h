// The Yamaha YM3812 (OPL2) FM synthesis chip with its YM3014 DAC, one sample per 72 master
// clocks. The chip owns no time: its caller writes registers, reads the status and asks for
// samples. The whole state is one plain, copyable object; nothing is allocated.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class Opl2 {
 public:
  static constexpr int kMasterClockHz = 3579545;
  static constexpr int kClocksPerSample = 72;
  static constexpr int kChannels = 9;


  // All registers 0, every envelope at maximum attenuation, the LFOs, noise generator and
  // envelope counter at the start of their cycles.
  void Reset();
  // Takes effect from the next generated sample. Unused addresses are ignored.
  void WriteRegister(uint8_t reg, uint8_t value);
  // Bit 7 IRQ (a timer flag is set), bit 6 timer 1 overflow, bit 5 timer 2 overflow.
  uint8_t ReadStatus() const { return status_; }
  // Mono, 16-bit, at kMasterClockHz / kClocksPerSample. The timers advance with the samples:
  // timer 1 counts every 4 samples (80 us), timer 2 every 16 samples (320 us).
  void Generate(int16_t* out, int count);

 private:
  enum class EgState : uint8_t { kAttack, kDecay, kSustain, kRelease };

  struct Operator {
    uint32_t phase = 0;      // 20 bits; the top 10 index the waveform
    uint32_t phase_inc = 0;  // per sample, from F-number, block, multiplier (and vibrato)
    int32_t out = 0;         // last output, 13-bit signed
    int32_t prev_out = 0;    // the one before (a modulator's feedback averages the two)
    uint16_t env = 0x1ff;    // 9-bit attenuation, 0.1875 dB steps
    EgState state = EgState::kRelease;
    bool key = false;
    // 20h-35h
    bool am = false, vib = false, egt = false, ksr = false;
    uint8_t mult = 0;
    // 40h-55h
    uint8_t ksl = 0, tl = 0;
    // 60h-95h
    uint8_t ar = 0, dr = 0, sl = 0, rr = 0;
    uint8_t wave = 0;        // E0h-F5h as written
    // derived
    uint8_t ksr_offset = 0;  // key-scale-rate offset added to 4 x rate
    uint16_t level = 0;      // TL + KSL attenuation, in envelope units
  };

  struct Channel {
    Operator op[2];          // modulator, carrier
    uint16_t fnum = 0;       // 10 bits
    uint8_t block = 0;
    bool key = false;        // B0h bit 5
    uint8_t fb = 0;          // feedback, 0..7
    bool additive = false;   // C0h bit 0
  };

  void WriteOperator(int slot_reg, uint8_t base, uint8_t value);
  void WriteRhythm(uint8_t value);
  void WriteTimerControl(uint8_t value);
  void UpdateChannel(Channel& ch);
  void UpdateOperator(const Channel& ch, Operator& op);
  void UpdateKeys(int channel);
  void SetKey(Operator& op, bool on);
  void StepTimers();
  void StepEnvelope(Operator& op);
  uint32_t VibratoInc(const Channel& ch, const Operator& op) const;
  int OperatorOutput(const Operator& op, uint32_t phase_index) const;
  void StepOperator(Operator& op);
  void RunModulator(Channel& ch);
  int RunCarrier(Channel& ch);
  int RunRhythm(int* cymbal);
  void StartSample();
  bool Silent(const Channel& ch) const;
  int RateOf(const Operator& op, int r) const;
  int EgIncrement(int rate) const;

  std::array<Channel, kChannels> channels_{};
  uint8_t reg01_ = 0, reg08_ = 0, regbd_ = 0;
  uint8_t timer1_reload_ = 0, timer2_reload_ = 0;
  uint8_t timer1_ = 0, timer2_ = 0;
  bool timer1_on_ = false, timer2_on_ = false;
  bool timer1_masked_ = false, timer2_masked_ = false;
  uint8_t status_ = 0;
  uint32_t sample_ = 0;     // samples since reset: the LFOs and timers run from it
  uint32_t eg_counter_ = 1; // the envelope generator's global counter, for the current sample
  int pending_ = 0;         // the accumulated output waiting for the DAC
  uint32_t noise_ = 1;      // 23-bit noise LFSR
  uint8_t vibrato_step_ = 0; // 0..7, one step every 1024 samples
  uint8_t tremolo_ = 0;      // current tremolo attenuation, envelope units
  uint8_t tremolo_pos_ = 0;  // 0..209, one step every 64 samples
  bool csm_key_ = false;    // CSM key-on pulse pending release
};

}  // namespace pc
