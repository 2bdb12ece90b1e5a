#include "pc/opl2.h"

#include <algorithm>
#include <cmath>

namespace pc {
namespace {

// The chip's two ROMs: a quarter wave of -log2(sin) in 1/256 steps (12 bits) and the
// fractional part of 2^x (10 bits). Here the log-sine is unfolded into the four waveforms
// over the whole 10-bit phase (bit 15 marks the negative half), and the exponent table holds
// the hidden bit and the final shift, so that an attenuation a gives exp[a & 0xff] >> (a >> 8).
constexpr uint16_t kSilentLog = 0x1000;  // an attenuation that gives silence
constexpr uint16_t kNegative = 0x8000;

struct Roms {
  uint16_t wave[4][1024];
  uint16_t exp[256];
  Roms() {
    const double pi = std::acos(-1.0);
    uint16_t log_sin[256];
    for (int i = 0; i < 256; ++i) {
      log_sin[i] = static_cast<uint16_t>(std::lround(-std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0));
      const int e = static_cast<int>(std::lround((std::exp2((255 - i) / 256.0) - 1.0) * 1024.0));
      exp[i] = static_cast<uint16_t>((e | 0x400) << 1);
    }
    for (int p = 0; p < 1024; ++p) {
      const uint16_t quarter = log_sin[(p & 0x100) ? (~p & 0xff) : (p & 0xff)];
      const bool second_half = p & 0x200;
      wave[0][p] = static_cast<uint16_t>(quarter | (second_half ? kNegative : 0));  // sine
      wave[1][p] = second_half ? kSilentLog : quarter;                              // half-sine
      wave[2][p] = quarter;                                                         // abs-sine
      wave[3][p] = (p & 0x100) ? kSilentLog : log_sin[p & 0xff];                    // quarter pulses
    }
  }
};

const Roms kRom;


// Multiplier register 0..15, times two (the first is 1/2).
constexpr uint8_t kMult2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale level by the top four F-number bits, in 0.75 dB.
constexpr uint8_t kKslRom[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Register values 0..3 mean 0, 3, 1.5 and 6 dB per octave.
constexpr uint8_t kKslShift[4] = {8, 1, 2, 0};
// Envelope increments over eight steps of the counter, by the low two bits of the rate:
// below rate 48 a step adds 0 or 1, from 48 up the same shapes add 1 or 2 (times 2^(hi-12)).
constexpr uint8_t kEgPatternLow[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                         {0, 1, 0, 1, 1, 1, 0, 1},
                                         {0, 1, 1, 1, 0, 1, 1, 1},
                                         {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr uint8_t kEgPatternHigh[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                                          {1, 1, 1, 2, 1, 1, 1, 2},
                                          {1, 2, 1, 2, 1, 2, 1, 2},
                                          {1, 2, 2, 2, 1, 2, 2, 2}};
// Tremolo: a triangle of 210 steps, one step every 64 samples. Vibrato: 8 steps of 1024
// samples. Both run from one counter that is two samples ahead of the output at reset.
constexpr int kTremoloSteps = 210;
constexpr uint32_t kLfoLead = 2;
constexpr int kMaxEnv = 0x1ff;

// Operator register offsets 00h-15h (six used of every eight) to channel and operator.
constexpr int kSlotChannel[32] = {0, 1, 2, 0, 1, 2, -1, -1, 3, 4, 5, 3, 4, 5, -1, -1,
                                  6, 7, 8, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr int kSlotOperator[32] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0,
                                   0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The YM3014 takes a 10-bit mantissa and 3-bit exponent; what reaches the ear is the
// accumulated sample with the low bits dropped that the mantissa cannot hold.
int16_t Dac(int sum) {
  const int v = std::clamp(sum, -32768, 32767);
  int shift = 0;
  while (shift < 6 && (v >> shift) > 511) ++shift;
  while (shift < 6 && (v >> shift) < -512) ++shift;
  return static_cast<int16_t>((v >> shift) * (1 << shift));
}

}  // namespace

void Opl2::Reset() { *this = Opl2{}; }

void Opl2::WriteRegister(uint8_t reg, uint8_t value) {
  if (reg >= 0x20 && reg < 0xa0) {
    WriteOperator(reg & 0x1f, reg & 0xe0, value);
    return;
  }
  if (reg >= 0xe0 && reg < 0xf6) {
    WriteOperator(reg & 0x1f, 0xe0, value);
    return;
  }
  const int c = reg & 0x0f;
  switch (reg & 0xf0) {
    case 0x00:
      if (reg == 0x01) reg01_ = value;
      if (reg == 0x02) timer1_reload_ = value;
      if (reg == 0x03) timer2_reload_ = value;
      if (reg == 0x04) WriteTimerControl(value);
      if (reg == 0x08) {
        reg08_ = value;
        for (Channel& ch : channels_) UpdateChannel(ch);
      }
      return;
    case 0xa0:
      if (c < kChannels) {
        channels_[c].fnum = static_cast<uint16_t>((channels_[c].fnum & 0x300) | value);
        UpdateChannel(channels_[c]);
      }
      return;
    case 0xb0:
      if (reg == 0xbd) WriteRhythm(value);
      if (c < kChannels) {
        Channel& ch = channels_[c];
        ch.fnum = static_cast<uint16_t>((ch.fnum & 0xff) | ((value & 3) << 8));
        ch.block = (value >> 2) & 7;
        ch.key = (value & 0x20) != 0;
        UpdateChannel(ch);
        UpdateKeys(c);
      }
      return;
    case 0xc0:
      if (c < kChannels) {
        channels_[c].fb = (value >> 1) & 7;
        channels_[c].additive = (value & 1) != 0;
      }
      return;
    default:
      return;
  }
}

// Operator registers, by slot offset 00h-15h:
//   20h: AM | VIB | EGT | KSR | MULT(4)    40h: KSL(2) | TL(6)
//   60h: AR(4) | DR(4)                     80h: SL(4) | RR(4)      E0h: waveform(2)
void Opl2::WriteOperator(int slot_reg, uint8_t base, uint8_t value) {
  const int c = kSlotChannel[slot_reg];
  if (c < 0) return;
  Channel& ch = channels_[c];
  Operator& op = ch.op[kSlotOperator[slot_reg]];
  switch (base) {
    case 0x20:
      op.am = value & 0x80;
      op.vib = value & 0x40;
      op.egt = value & 0x20;
      op.ksr = value & 0x10;
      op.mult = value & 0x0f;
      break;
    case 0x40:
      op.ksl = value >> 6;
      op.tl = value & 0x3f;
      break;
    case 0x60:
      op.ar = value >> 4;
      op.dr = value & 0x0f;
      break;
    case 0x80:
      op.sl = value >> 4;
      op.rr = value & 0x0f;
      break;
    default:
      op.wave = value & 3;
      break;
  }
  UpdateOperator(ch, op);
}

// BDh: AM depth | VIB depth | rhythm | BD | SD | TT | CY | HH
void Opl2::WriteRhythm(uint8_t value) {
  const bool vib_changed = ((regbd_ ^ value) & 0x40) != 0;
  regbd_ = value;
  if (vib_changed)
    for (Channel& ch : channels_) UpdateChannel(ch);
  for (int c = 6; c < kChannels; ++c) UpdateKeys(c);
}

// 04h: IRQ reset | mask T1 | mask T2 | - | - | - | start T2 | start T1
void Opl2::WriteTimerControl(uint8_t value) {
  if (value & 0x80) {
    status_ = 0;
    return;
  }
  timer1_masked_ = value & 0x40;
  timer2_masked_ = value & 0x20;
  const bool t1 = value & 0x01, t2 = value & 0x02;
  if (t1 && !timer1_on_) timer1_ = timer1_reload_;
  if (t2 && !timer2_on_) timer2_ = timer2_reload_;
  timer1_on_ = t1;
  timer2_on_ = t2;
}

void Opl2::UpdateChannel(Channel& ch) {
  UpdateOperator(ch, ch.op[0]);
  UpdateOperator(ch, ch.op[1]);
}

void Opl2::UpdateOperator(const Channel& ch, Operator& op) {
  const int ksn = (ch.block << 1) | ((reg08_ & 0x40) ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1);
  op.ksr_offset = static_cast<uint8_t>(op.ksr ? ksn : ksn >> 2);
  const int ksl = std::max(0, kKslRom[ch.fnum >> 6] * 4 - (8 - ch.block) * 32);
  op.level = static_cast<uint16_t>((op.tl << 2) + (ksl >> kKslShift[op.ksl]));
  op.phase_inc = VibratoInc(ch, op);
}

// The phase increment, with the vibrato's F-number offset: 0, +r/2, +r, +r/2, 0, -r/2, -r,
// -r/2 where r is the top three F-number bits, halved for the shallow depth.
uint32_t Opl2::VibratoInc(const Channel& ch, const Operator& op) const {
  int fnum = ch.fnum;
  if (op.vib) {
    int r = (ch.fnum >> 7) & 7;
    if (!(regbd_ & 0x40)) r >>= 1;
    const int s = vibrato_step_ & 3;
    const int offset = s == 0 ? 0 : s == 2 ? r : r >> 1;
    fnum += (vibrato_step_ & 4) ? -offset : offset;
  }
  return static_cast<uint32_t>(((fnum << ch.block) >> 1) * kMult2[op.mult]);
}

void Opl2::UpdateKeys(int c) {
  Channel& ch = channels_[c];
  bool mod_key = ch.key, car_key = ch.key;
  if (regbd_ & 0x20) {
    if (c == 6) mod_key = car_key = ch.key || (regbd_ & 0x10);
    if (c == 7) {
      mod_key = ch.key || (regbd_ & 0x01);
      car_key = ch.key || (regbd_ & 0x08);
    }
    if (c == 8) {
      mod_key = ch.key || (regbd_ & 0x04);
      car_key = ch.key || (regbd_ & 0x02);
    }
  }
  SetKey(ch.op[0], mod_key);
  SetKey(ch.op[1], car_key);
}

void Opl2::SetKey(Operator& op, bool on) {
  if (on && !op.key) {
    op.state = EgState::kAttack;
    op.phase = 0;
  } else if (!on && op.key) {
    op.state = EgState::kRelease;
  }
  op.key = on;
}

void Opl2::StepTimers() {
  if ((sample_ & 3) == 0 && timer1_on_ && ++timer1_ == 0) {
    timer1_ = timer1_reload_;
    if (!timer1_masked_) status_ |= 0xc0;
    if (reg08_ & 0x80) {
      for (Channel& ch : channels_) {
        SetKey(ch.op[0], true);
        SetKey(ch.op[1], true);
      }
      csm_key_ = true;
    }
  }
  if ((sample_ & 15) == 0 && timer2_on_ && ++timer2_ == 0) {
    timer2_ = timer2_reload_;
    if (!timer2_masked_) status_ |= 0xa0;
  }
}

int Opl2::RateOf(const Operator& op, int r) const {
  return r == 0 ? 0 : std::min(63, r * 4 + op.ksr_offset);
}

int Opl2::EgIncrement(int rate) const {
  const int hi = rate >> 2, lo = rate & 3;
  if (hi == 0) return 0;
  if (hi < 12) {
    const int shift = 12 - hi;
    if (eg_counter_ & ((1u << shift) - 1)) return 0;
    return kEgPatternLow[lo][(eg_counter_ >> shift) & 7];
  }
  if (hi == 15) return 8;
  return kEgPatternHigh[lo][eg_counter_ & 7] << (hi - 12);
}

void Opl2::StepEnvelope(Operator& op) {
  switch (op.state) {
    case EgState::kAttack: {
      const int rate = RateOf(op, op.ar);
      if (rate >= 60) op.env = 0;
      if (op.env == 0) {
        op.state = EgState::kDecay;
        break;
      }
      const int inc = EgIncrement(rate);
      if (inc) op.env = static_cast<uint16_t>(op.env + ((~op.env * inc) >> 3));
      break;
    }
    case EgState::kDecay:
      if (op.env >= ((op.sl == 15 ? 31 : op.sl) << 4)) {
        op.state = EgState::kSustain;
        break;
      }
      op.env = static_cast<uint16_t>(std::min(kMaxEnv, op.env + EgIncrement(RateOf(op, op.dr))));
      break;
    case EgState::kSustain:
      if (op.egt) break;
      [[fallthrough]];
    case EgState::kRelease:
      op.env = static_cast<uint16_t>(std::min(kMaxEnv, op.env + EgIncrement(RateOf(op, op.rr))));
      break;
  }
}

// One operator's output, 13-bit signed, for a 10-bit phase: log-sine, plus the attenuation,
// through the exponent ROM; the negative half is the one's complement.
int Opl2::OperatorOutput(const Operator& op, uint32_t phase_index) const {
  const int wave = op.wave & ((reg01_ & 0x20) ? 3 : 0);
  const int log = kRom.wave[wave][phase_index & 0x3ff];
  const int att = std::min(kMaxEnv, op.env + op.level + (op.am ? tremolo_ : 0));
  const int a = (log & 0x1fff) + (att << 3);
  const int mag = kRom.exp[a & 0xff] >> (a >> 8);
  return mag ^ -(log >> 15);
}

bool Opl2::Silent(const Channel& ch) const {
  return ch.op[0].state == EgState::kRelease && ch.op[0].env == kMaxEnv &&
         ch.op[1].state == EgState::kRelease && ch.op[1].env == kMaxEnv;
}

void Opl2::StepOperator(Operator& op) {
  StepEnvelope(op);
  op.phase = (op.phase + op.phase_inc) & 0xfffff;
}

// The modulator is fed the average of its own last two outputs, scaled by the feedback.
void Opl2::RunModulator(Channel& ch) {
  Operator& mod = ch.op[0];
  StepOperator(mod);
  const int fb = ch.fb ? (mod.out + mod.prev_out) >> (9 - ch.fb) : 0;
  mod.prev_out = mod.out;
  mod.out = OperatorOutput(mod, (mod.phase >> 10) + fb);
}

// The carrier is fed the modulator's latest output (FM), or both are heard (additive).
int Opl2::RunCarrier(Channel& ch) {
  Operator& car = ch.op[1];
  StepOperator(car);
  car.out = OperatorOutput(car, (car.phase >> 10) + (ch.additive ? 0 : ch.op[0].out));
  return ch.additive ? ch.op[0].out + car.out : car.out;
}

// Rhythm mode: channel 6 is the bass drum; channel 7's operators are the hi-hat and the snare,
// channel 8's the tom and the cymbal. Hi-hat, snare and cymbal take their phases from a mix of
// the hi-hat's and the cymbal's phase bits and the noise. Each instrument sounds twice as loud.
// Returns all but the cymbal, which goes to *cymbal (it reaches the DAC a sample early).
int Opl2::RunRhythm(int* cymbal) {
  Channel& bd = channels_[6];
  RunModulator(bd);
  Operator& bd_car = bd.op[1];
  StepOperator(bd_car);
  bd_car.out = OperatorOutput(bd_car, (bd_car.phase >> 10) + (bd.additive ? 0 : bd.op[0].out));
  Operator& hh = channels_[7].op[0];
  Operator& sd = channels_[7].op[1];
  Operator& tt = channels_[8].op[0];
  Operator& cy = channels_[8].op[1];
  StepOperator(hh);
  StepOperator(sd);
  StepOperator(tt);
  StepOperator(cy);
  const uint32_t p13 = hh.phase >> 10, p17 = cy.phase >> 10;
  const uint32_t noise = noise_ & 1;
  const uint32_t mix =
      (((p13 >> 2) ^ (p13 >> 7)) | ((p13 >> 3) ^ (p17 >> 5)) | ((p17 >> 3) ^ (p17 >> 5))) & 1;
  const uint32_t bit8 = (p13 >> 8) & 1;
  hh.out = OperatorOutput(hh, (mix << 9) | ((mix ^ noise) ? 0xd0 : 0x34));
  sd.out = OperatorOutput(sd, (bit8 << 9) | ((bit8 ^ noise) << 8));
  tt.out = OperatorOutput(tt, tt.phase >> 10);
  cy.out = OperatorOutput(cy, (mix << 9) | 0x80);
  *cymbal = 2 * cy.out;
  return 2 * (bd_car.out + hh.out + sd.out + tt.out);
}

// The LFOs and the envelope counter for the sample about to start.
void Opl2::StartSample() {
  const uint32_t lfo = sample_ + kLfoLead;
  const uint8_t step = (lfo >> 10) & 7;
  if (step != vibrato_step_) {
    vibrato_step_ = step;
    for (Channel& ch : channels_) UpdateChannel(ch);
  }
  if ((lfo & 63) == 0) {
    tremolo_pos_ = static_cast<uint8_t>((lfo >> 6) % kTremoloSteps);
  }
  const int trem = tremolo_pos_ < kTremoloSteps / 2 ? tremolo_pos_ : kTremoloSteps - tremolo_pos_;
  tremolo_ = static_cast<uint8_t>(trem >> ((regbd_ & 0x80) ? 2 : 4));
  ++eg_counter_;
}

// The chip works through its 18 operators in register-offset order, 4 master clocks each.
// A register write lands just before the carrier of channel 0, so the modulators of channels
// 0-2 first see it in the following sample, and those three carriers hear their modulator's
// output of the previous sample. The DAC takes a sample when channel 8's carrier of the next
// round is done: the output is one sample late, except for that carrier.
void Opl2::Generate(int16_t* out, int count) {
  const bool rhythm = regbd_ & 0x20;
  for (int n = 0; n < count; ++n) {
    if (csm_key_) {
      csm_key_ = false;
      for (int c = 0; c < kChannels; ++c) UpdateKeys(c);
    }
    StepTimers();
    int sum = 0, early = 0;
    for (int c = 0; c < 3; ++c)
      if (!Silent(channels_[c])) sum += RunCarrier(channels_[c]);
    for (int c = 3; c < (rhythm ? 6 : 8); ++c) {
      Channel& ch = channels_[c];
      if (Silent(ch)) continue;
      RunModulator(ch);
      sum += RunCarrier(ch);
    }
    if (rhythm) {
      sum += RunRhythm(&early);
    } else if (!Silent(channels_[8])) {
      RunModulator(channels_[8]);
      early = RunCarrier(channels_[8]);
    }
    out[n] = Dac(pending_ + early);
    pending_ = sum;
    noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 14)) & 1) << 22);
    ++sample_;
    StartSample();
    for (int c = 0; c < 3; ++c)
      if (!Silent(channels_[c])) RunModulator(channels_[c]);
  }
}

}  // namespace pc
