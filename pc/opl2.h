// The Yamaha YM3812 (OPL2) FM synthesis chip with its YM3014 DAC, one sample per 72 master
// clocks. The chip owns no time: its caller writes registers, reads the status and asks for
// samples. The whole state is one plain, copyable object; nothing is allocated.
//
// Registers (docs/OPL2.md says when each reaches the operators):
//   01h        bit 5: waveform select enable (E0h-F5h take writes only while it is set)
//   02h, 03h   timer 1 (80 us a count) and timer 2 (320 us) reload values
//   04h        bit 7 IRQ reset | 6 mask timer 1 | 5 mask timer 2 | 1 start timer 2 | 0 start timer 1
//   08h        bit 7 CSM (timer 1's overflow keys every operator on) | 6 note select (keyboard split)
//   Operators, by offset 00h-15h: 00-02 modulators of channels 0-2, 03-05 their carriers,
//   08-0A / 0B-0D channels 3-5, 10-12 / 13-15 channels 6-8 (06h, 07h, 0Eh, 0Fh are no slot).
//   20h-35h    bit 7 AM (tremolo) | 6 VIB (vibrato) | 5 EGT (sustain holds) | 4 KSR | 3-0 MULT
//   40h-55h    bits 7-6 KSL | 5-0 TL (0.75 dB)
//   60h-75h    bits 7-4 AR | 3-0 DR
//   80h-95h    bits 7-4 SL | 3-0 RR
//   E0h-F5h    bits 1-0 waveform: sine, half-sine, abs-sine, quarter pulses
//   Channels 0-8:
//   A0h-A8h    F-number, low 8 bits
//   B0h-B8h    bit 5 key on | 4-2 block | 1-0 F-number, high 2 bits
//   C0h-C8h    bits 3-1 feedback | 0 connection (1: additive, 0: FM)
//   BDh        bit 7 tremolo depth (4.8 dB) | 6 vibrato depth (14 cents) | 5 rhythm mode |
//              4 bass drum | 3 snare | 2 tom | 1 cymbal | 0 hi-hat
//   Status     bit 7 IRQ | 6 timer 1 overflow | 5 timer 2 overflow
#pragma once

#include <array>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

class Opl2 {
 public:
  static constexpr int kMasterClockHz = kChipClockHz;
  static constexpr int kClocksPerSample = kChipClocksPerSample;
  static constexpr int kChannels = 9;
  // Samples from a register write to the DAC giving the frame it first reaches: a write waits
  // a frame to be delivered (so a field that reaches some slots a frame early can), lands in
  // the frame after, and a frame's carriers reach the DAC with the sum of the frame after
  // (whose early parts, see Generate, are already in it).
  static constexpr int kOutputLatency = 3;

 private:
  static constexpr int kMaxEnv = 0x1ff;
  static constexpr int kEnvOff = 0x1f8;  // from here up an envelope outside its attack is off
  static constexpr uint8_t kCsmDelay = 2;  // frames from timer 1's overflow taken to the key-on

 public:

  // All registers 0, every envelope at maximum attenuation, the LFOs and the envelope counter
  // at the start of their cycles, the noise generator where the die's reset leaves it.
  void Reset();
  // The timers and the status take a write at once; each other field reaches each operator
  // slot in its own frame, as the chip's 72-clock frame takes it (see docs/OPL2.md).
  void WriteRegister(uint8_t reg, uint8_t value);
  // Bit 7 IRQ (a timer flag is set), bit 6 timer 1 overflow, bit 5 timer 2 overflow.
  uint8_t ReadStatus() const { return status_; }
  // Mono, 16-bit, at kMasterClockHz / kClocksPerSample. The timers advance with the samples:
  // timer 1 counts every 4 samples (80 us), timer 2 every 16 samples (320 us).
  void Generate(int16_t* out, int count);

 private:
  enum class EgState : uint8_t { kAttack, kDecay, kSustain, kRelease };

  struct Operator {
    uint32_t phase = 0;      // its low 20 bits are the phase; their top 10 index the waveform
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
    uint8_t wave = 0;        // E0h-F5h as written while 01h bit 5 was set
    // Derived from the registers on every write that touches them, so the sample loop only
    // reads them.
    uint16_t level = 0;      // TL + KSL attenuation, in envelope units
    uint8_t attack_rate = 0, decay_rate = 0, release_rate = 0;  // 0..63, key scaling included
    uint8_t eg_rate = 0;     // the rate of the current envelope state (0 holds)
    // The envelope has work in a frame when eg_gate >= the min_hi of its EgClock: its rate / 4,
    // or 15 once the attack or decay has reached its end (the next step ends it).
    uint8_t eg_gate = 0;
    bool armed : 1 = false;  // a key-on on its way has put it in its attack (see ArmKeyOn)
    bool held : 1 = false;   // a key-off on its way holds its attack (see HoldAttackForKeyOff)
    uint16_t att8 = kMaxEnv << 3;  // min(511, env + level + tremolo) x 8, as the output adds it
    uint16_t sustain_top = 0;  // SL as the envelope's top five bits: a decay ends when they equal it
    uint16_t wave_base = 0;  // wave x 1024: where its table starts in the waveform ROM
    uint8_t am_mask = 0;     // FFh when the tremolo applies, else 0
    bool csm_held = false;   // keyed on by CSM in this frame: its envelope takes no step
    int16_t out_mask = 0;    // 0 while the output is off (see RefreshMute), else all ones
    int16_t heard = 0;       // a modulator's last output as the sum takes it (0 while off)
  };

  struct Channel {
    Operator op[2];          // modulator, carrier
    uint16_t fnum = 0;       // 10 bits
    uint8_t block = 0;
    bool key = false;        // B0h bit 5
    uint8_t fb = 0;          // feedback, 0..7
    bool additive = false;   // C0h bit 0
    int32_t fb_mul = 0;      // 2^fb, or 0 without feedback: (sum x fb_mul) >> 9 = sum >> (9 - fb)
    int32_t fm_mask = -1;    // the carrier hears the modulator (FM): all ones, else 0
    uint32_t parked_at = 0;  // sample_ when the sample loop last skipped it (see parked_)
    uint16_t ksl_fnum = 0;   // the F-number and block the key-scale level follows: they take
    uint8_t ksl_block = 0;   // a write a frame before fnum and block do
  };

  // An F-number and block as an operator hears them.
  struct Tuning {
    uint16_t fnum = 0;
    uint8_t block = 0;
  };

  struct Write {
    uint8_t reg, value;
    uint8_t mask;            // the bits of value this write sets
  };
  static constexpr int kQueue = 256;  // writes waiting for the next frame

  void Deliver(uint8_t reg, uint8_t value);
  void DeliverIncoming();
  void ApplyWrite(uint8_t reg, uint8_t value, uint8_t mask = 0xff);
  void Queue(std::array<Write, kQueue>& queue, int& count, Write write);
  void ApplyQueued();
  void ModulatorAhead(int channel, uint8_t reg, uint8_t value, bool delivered);
  Tuning Heard(const Channel& ch, const Operator& op) const;
  Tuning HeardForKeyScale(const Channel& ch, const Operator& op) const;
  uint16_t Level(const Channel& ch, const Operator& op) const;
  void UpdateLevel(const Channel& ch, Operator& op);
  void WriteOperator(int slot_reg, uint8_t base, uint8_t value, uint8_t mask);
  static uint8_t RegisterValue(const Operator& op, uint8_t base);
  void WriteRhythm(uint8_t value);
  void WriteModes(uint8_t value);
  void WriteTimerControl(uint8_t value);
  void UpdateChannel(Channel& ch);
  void UpdateOperator(const Channel& ch, Operator& op);
  void UpdateRates(const Channel& ch, Operator& op) const;
  bool LateSlot(const Operator& op) const;
  void RefreshNoteSelect(bool late);
  static void Keys(int channel, bool key, uint8_t bd, bool* mod_key, bool* car_key);
  void UpdateKeys(int channel);
  void QueuedKeys(int channel, bool* mod_key, bool* car_key) const;
  void ReleaseCsmKeys(int channel);
  // ops 1: the modulator alone (see ModulatorAhead), 2: both operators.
  void ArmKeyOn(int channel, bool key, uint8_t bd, int ops = 2);
  void HoldAttackForKeyOff(int channel, bool key, uint8_t bd, int ops = 2);
  void DisarmKeyOn(Operator& op) const;
  void SetKey(Operator& op, bool on, bool reset_phase = true);
  void ResetPhase(Operator& op);
  void SetState(Operator& op, EgState state) const;
  void StepTimers();
  void StepCsm();
  // The envelope generator's global counter as a group of operators sees it, and the lowest
  // rate / 4 it steps in this frame.
  struct EgClock {
    uint32_t counter = 0;
    uint8_t min_hi = 12;
  };
  void StepEnvelope(Operator& op, const EgClock& eg);
  void StepEnvelopeChange(Operator& op, const EgClock& eg);
  void RefreshAttenuation(Operator& op) const;
  uint8_t TremoloLevel(bool deep) const;
  static void RefreshEnvelopeEnd(Operator& op);
  static void RefreshMute(Operator& op);
  uint32_t VibratoInc(const Channel& ch, const Operator& op) const;
  int OperatorOutput(const Operator& op, uint32_t phase_index) const;
  static int WaveOutput(const Operator& op, uint32_t phase_index);
  static void StepPhase(Operator& op);
  static int Feedback(const Channel& ch);
  void RunModulator(Channel& ch, const EgClock& eg);
  static void RunSilentModulator(Channel& ch);
  int RunCarrier(Channel& ch, const EgClock& eg);
  int RunRhythm(int* early);
  void StepNoise();
  void StartSample();
  static bool Silent(const Channel& ch);
  bool Park(int channel);
  void MayPark(const Operator& op);
  void Unpark(int channel, uint32_t modulator_lag = 0);
  void UnparkAll(uint32_t modulator_lag_0_2 = 0);
  static void CatchUpModulator(Channel& ch, uint32_t steps);
  static int EgIncrement(int rate, const EgClock& eg);

  std::array<Channel, kChannels> channels_{};
  // The F-number and block the modulators of channels 0-2 hear, for the phase and for the
  // key-scale level and rate: their channel's, but for the frame a write to A9h-ABh or B9h-BBh
  // reaches them ahead of it (see ModulatorAhead).
  Tuning mod_tuning_[3] = {};
  Tuning mod_ksl_tuning_[3] = {};
  std::array<Write, kQueue> queue_{};
  int queued_ = 0;
  std::array<Write, kQueue> incoming_{};  // written, waiting a frame to be delivered
  int incoming_count_ = 0;
  bool csm_mode_ = false;  // 08h bit 7 as the timers see it (at once)
  std::array<Write, kQueue> late_{};  // writes waiting for the frame after next
  int late_count_ = 0;
  uint8_t reg01_ = 0, regbd_ = 0;
  // 08h bit 6 (the note select) as the envelope generator hears it: most slots at once, the
  // late ones (LateSlot) when the write is delivered.
  bool note_select_ = false, note_select_late_ = false;
  uint8_t timer1_reload_ = 0, timer2_reload_ = 0;
  uint8_t timer1_ = 0, timer2_ = 0;
  bool timer1_reloading_ = false;  // ran over in the frame before: takes its reload value now
  bool timer1_on_ = false, timer2_on_ = false;
  bool timer1_masked_ = false, timer2_masked_ = false;
  uint8_t status_ = 0;
  uint32_t sample_ = 0;     // samples since reset: the LFOs and timers run from it
  // The envelope counter: an envelope steps after its operator's output, for the next frame,
  // by the count of that frame; channels 6-8 (the last third of the frame) take each count a
  // frame later. eg_[0] is the count channels 0-5 step by, eg_[1] the one channels 6-8 do.
  EgClock eg_[2] = {{0, 1}, {0xffffffff, 12}};
  // Bit c: channel c is silent and the sample loop skips it; its phases and the modulator's
  // feedback history are caught up (Unpark) before anything reads or changes them.
  uint16_t parked_ = 0;
  // Bit c: channel c may have fallen silent since the sample loop last looked (a register
  // write to it, or one of its envelopes reaching the end of a release).
  uint16_t may_park_ = 0x1ff;
  int pending_ = 0;         // the accumulated output waiting for the DAC
  // The 23-bit noise shift register at the start of the next frame, and the bits the hi-hat
  // and the snare read in the current frame. From reset it is the die's state as its reset
  // ends (0B9823h) 18 shifts back, as frame 0 comes before the die's first.
  uint32_t noise_ = 0x170782;
  uint8_t noise_hh_ = 0, noise_sd_ = 0;
  uint16_t cymbal_latch_ = 0;  // the cymbal's 10-bit phase as the last rhythm frame left it
  uint8_t vibrato_step_ = 0; // 0..7, one step every 1024 samples
  uint8_t vibrato_step_late_ = 0;  // the step channels 6-8 hear, a frame behind
  uint8_t tremolo_ = 0;      // current tremolo attenuation, envelope units
  uint8_t tremolo_late_ = 0; // the one channels 6-8 hear, a frame behind
  uint8_t tremolo_slow_ = 0; // the one the carriers of channels 0 and 1 hear (see WriteRegister)
  bool vib_depth_slow_ = false;  // BDh bit 6 as the late slots hear it (see VibratoInc)
  uint8_t am_depth_now_ = 0; // BDh bit 7 as written, a frame before the rest of the write
  uint8_t tremolo_pos_ = 0;  // 0..209, one step every 64 samples
  bool tremolo_stale_ = false;  // tremolo_ is worked out again at the end of the sample
  // CSM, for channels 0-5 and channels 6-8 (a frame later): the key-on pulse is on (released
  // at the next frame unless another follows), and the key-ons due: bit n, in n + 1 frames.
  bool csm_key_[2] = {};
  uint8_t csm_due_[2] = {};
  bool csm_arm_[2] = {};  // CSM's key-on comes at the next frame (its operators are armed)
};

}  // namespace pc
