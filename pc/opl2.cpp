#include "pc/opl2.h"

#include "pc/opl2_roms.h"

#include <cstddef>

#include <algorithm>
#include <bit>
#include <functional>

namespace pc {
namespace {

// The chip's two ROMs: a quarter wave of -log2(sin) in 1/256 steps (12 bits) and the
// fractional part of 2^x (10 bits). Here the log-sine is unfolded into the four waveforms
// over the whole 10-bit phase (bit 15 marks the negative half), and the exponent table holds
// the hidden bit and the final shift for every sum of log-sine and attenuation: an
// attenuation a gives exp[a] = rom[a & 0xff] >> (a >> 8).
constexpr uint16_t kSilentLog = 0x1000;  // an attenuation that gives silence
constexpr uint16_t kNegative = 0x8000;

constexpr int kMaxLogSum = kSilentLog + (0x1ff << 3);

struct Roms {
  uint16_t wave[4 * 1024];  // waveform w at w x 1024
  uint16_t exp[kMaxLogSum + 1];
};

constexpr Roms MakeRoms() {
  Roms r{};
  for (int a = 0; a <= kMaxLogSum; ++a) r.exp[a] = static_cast<uint16_t>(((kExpRom[a & 0xff] | 0x400) << 1) >> (a >> 8));
  for (int p = 0; p < 1024; ++p) {
    const uint16_t quarter = kLogSinRom[(p & 0x100) ? (~p & 0xff) : (p & 0xff)];
    const bool second_half = p & 0x200;
    r.wave[0 * 1024 + p] = static_cast<uint16_t>(quarter | (second_half ? kNegative : 0));  // sine
    r.wave[1 * 1024 + p] = second_half ? kSilentLog : quarter;                              // half-sine
    r.wave[2 * 1024 + p] = quarter;                                                         // abs-sine
    r.wave[3 * 1024 + p] = (p & 0x100) ? kSilentLog : kLogSinRom[p & 0xff];                 // quarter pulses
  }
  return r;
}

constexpr Roms kRom = MakeRoms();


// Multiplier register 0..15, times two (the first is 1/2).
constexpr uint8_t kMult2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale level by the top four F-number bits, in 0.75 dB.
constexpr uint8_t kKslRom[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Register values 0..3 mean 0, 3, 1.5 and 6 dB per octave.
constexpr uint8_t kKslShift[4] = {8, 1, 2, 0};
// Envelope increments below rate 48, over eight of the frames a rate steps in, by the low two
// bits of the rate: each adds 0 or 1.
constexpr uint8_t kEgPatternLow[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                         {0, 1, 0, 1, 1, 1, 0, 1},
                                         {0, 1, 1, 1, 0, 1, 1, 1},
                                         {0, 1, 1, 1, 1, 1, 1, 1}};
// From rate 48 up the envelope steps in every frame. The counter's frames go in pairs, an odd
// count and the even one after it, each pair one tick t = (count + 1) / 2 (the ticks the rates
// below 48 count, stepping in the even frame). A rate's step is 2^(s - 1) with
// s = rate / 4 - 12, one more in the ticks its low two bits pick (the tick's low two bits
// reversed, less than them: rate 4n + 1 one tick in four, 4n + 2 every other, 4n + 3 three in
// four), at most 3 (a step of 4). Where s is 0 (rates 48-51) the step is 1 in the even frame
// and nothing in the odd one. So each rate adds 1.25, 1.5, 1.75 times the one below a multiple
// of 4, spread evenly. By rate / 4 - 12, the low two bits and the counter's low three bits.
constexpr int EgHighIncrement(int hi, int lo, uint32_t count) {
  const uint32_t tick = (count + 1) >> 1;
  const uint32_t reversed = ((tick & 1) << 1) | ((tick >> 1) & 1);
  int s = hi - 12 + (reversed < static_cast<uint32_t>(lo) ? 1 : 0);
  if (s == 0) return (count & 1) == 0 ? 1 : 0;
  return 1 << (std::min(s, 3) - 1);
}

struct EgHighTable {
  uint8_t inc[4][4][8];
};

constexpr EgHighTable MakeEgHigh() {
  EgHighTable t{};
  for (int hi = 12; hi < 16; ++hi)
    for (int lo = 0; lo < 4; ++lo)
      for (uint32_t c = 0; c < 8; ++c) t.inc[hi - 12][lo][c] = static_cast<uint8_t>(EgHighIncrement(hi, lo, c));
  return t;
}

constexpr EgHighTable kEgHigh = MakeEgHigh();

// Tremolo: a triangle of 210 steps, one step every 64 samples. Vibrato: 8 steps of 1024
// samples. Both run from one counter that is a frame ahead of sample_. sample_ counts frames
// from reset; as writes reach the operators a frame late, the die's first frame (its output
// sample 0) is our frame 1.
constexpr int kTremoloSteps = 210;
constexpr uint32_t kLfoLead = 0;
constexpr uint32_t kEgCounterWrap = 1u << 19;

// Operator register offsets 00h-15h (six used of every eight) to channel and operator.
constexpr int kSlotChannel[32] = {0, 1, 2, 0, 1, 2, -1, -1, 3, 4, 5, 3, 4, 5, -1, -1,
                                  6, 7, 8, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Register offsets 00h-15h to the slot's place in the frame (-1: no slot).
constexpr int kSlotIndex[32] = {0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1,
                                12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// When a write reaches a slot, by slot (see Opl2::WriteRegister): 0 in the frame it is written
// before, 1 a frame later, 2 two frames later. The modulators of channels 0-2 are worked out at
// the end of the frame before theirs, so for them each path comes a frame later than for the
// rest. Measured on the die, each field written to a held note in every slot: channels 0-2 and
// 6-8 take every field a frame after channels 3-5; the phase generator's fields (MULT, VIB) a
// frame after the level's, the envelope's, the waveform's and the tremolo's.
constexpr uint8_t kPathLevel[18] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kPathPhase[18] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
struct FieldPath {
  uint8_t bits;
  const uint8_t* path;
};
// By register: 20h (AM, EGT, KSR | VIB, MULT), 40h (KSL, TL), 60h (AR, DR), 80h (SL, RR), E0h.
constexpr FieldPath kOperatorPath[5][2] = {{{0xb0, kPathLevel}, {0x4f, kPathPhase}},
                                           {{0xff, kPathLevel}, {0x00, kPathLevel}},
                                           {{0xff, kPathLevel}, {0x00, kPathLevel}},
                                           {{0xff, kPathLevel}, {0x00, kPathLevel}},
                                           {{0xff, kPathLevel}, {0x00, kPathLevel}}};
// C0h by channel: the feedback (bits 1-3) and the connection (bit 0).
constexpr uint8_t kFeedbackPath[Opl2::kChannels] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
constexpr uint8_t kConnectionPath[Opl2::kChannels] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
constexpr int kSlotOperator[32] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0,
                                   0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The YM3014 takes a 10-bit mantissa and 3-bit exponent; what reaches the ear is the
// accumulated sample with the low bits dropped that the mantissa cannot hold.
// The exponent is the number of bits the value needs beyond a signed 10-bit mantissa.
int16_t Dac(int sum) {
  const int v = std::clamp(sum, -32768, 32767);
  const unsigned magnitude = static_cast<unsigned>(v ^ (v >> 31));  // ~v for negative values
  const int shift = std::clamp(static_cast<int>(std::bit_width(magnitude)) - 9, 0, 6);
  return static_cast<int16_t>(v & -(1 << shift));
}

}  // namespace

void Opl2::Reset() { *this = Opl2{}; }

// The timers and the status answer at once; every other write waits a frame (incoming_) and is
// then delivered as below.
void Opl2::WriteRegister(uint8_t reg, uint8_t value) {
  if (reg >= 0x02 && reg <= 0x04) {
    ApplyWrite(reg, value);
    return;
  }
  if (reg == 0x08) {
    csm_mode_ = value & 0x80;
    // A new note select reaches the envelope generator of most slots a frame before the rest
    // of the write, the carriers of channels 0 and 1 and channels 6-8 with it (Deliver).
    if (bool(value & 0x40) != note_select_) {
      note_select_ = value & 0x40;
      RefreshNoteSelect(false);
    }
  }
  if (reg == 0xbd && ((value ^ am_depth_now_) & 0x80)) {
    // A new tremolo depth reaches every slot but the carriers of channels 0 and 1 a frame
    // before the rest of its write (channels 6-8 a frame after the others, see StartSample).
    am_depth_now_ = value & 0x80;
    tremolo_ = TremoloLevel(am_depth_now_);
    for (int c = 0; c < 6; ++c) {
      RefreshAttenuation(channels_[c].op[0]);
      RefreshAttenuation(channels_[c].op[1]);
    }
  }
  if (reg >= 0xa9 && reg < 0xcc && (reg & 0x0f) >= 0x09 && (reg & 0x0f) < 0x0c)
    ModulatorAhead((reg & 0x0f) - 0x09, reg & 0xf0, value, false);
  if (incoming_count_ == kQueue) DeliverIncoming();
  incoming_[incoming_count_++] = {reg, value, 0xff};
}

// A write to A9h-ABh, B9h-BBh or C9h-CBh is a write to channel 0, 1 or 2 that reaches the
// channel's modulator a frame ahead of a plain one (measured, every field: F-number, block, key,
// key-scale level, feedback, connection): what a plain write does when it is delivered, it does
// to the modulator when written (`delivered` false), and what a plain write does a frame after
// its delivery, at its delivery. The carrier takes it as a plain write. The connection, read
// for the carrier's input and for the modulator's place in the sum, goes with the modulator.
void Opl2::ModulatorAhead(int c, uint8_t reg, uint8_t value, bool delivered) {
  Unpark(c);
  Channel& ch = channels_[c];
  Operator& mod = ch.op[0];
  Tuning& t = delivered ? mod_tuning_[c] : mod_ksl_tuning_[c];
  if (reg == 0xa0) t.fnum = static_cast<uint16_t>((t.fnum & 0x300) | value);
  if (reg == 0xb0) {
    t.fnum = static_cast<uint16_t>((t.fnum & 0xff) | ((value & 3) << 8));
    t.block = (value >> 2) & 7;
  }
  const bool key = value & 0x20;  // channels 0-2 are no drums
  if (!delivered) {
    if (reg == 0xc0) {
      ApplyWrite(static_cast<uint8_t>(0xc0 + c), value, 0x0e);
      return;
    }
    UpdateOperator(ch, mod);  // the key-scale level and rates
    if (reg == 0xb0) {
      ArmKeyOn(c, key, regbd_, 1);
      HoldAttackForKeyOff(c, key, regbd_, 1);
    }
    return;
  }
  if (reg == 0xc0) {
    ApplyWrite(static_cast<uint8_t>(0xc0 + c), value, 0x01);
    return;
  }
  UpdateOperator(ch, mod);
  if (reg == 0xb0) {
    SetKey(mod, key);
    DisarmKeyOn(mod);
  }
}

void Opl2::DeliverIncoming() {
  const int n = incoming_count_;
  incoming_count_ = 0;
  for (int i = 0; i < n; ++i) Deliver(incoming_[i].reg, incoming_[i].value);
}

// An operator or connection field reaches each slot
// in the frame kOperatorPath says; a key-on or a key-off reaches the operators' state a frame
// before the rest of its write, and the key-scale level follows a new F-number or block a frame
// before the rest of that write; everything else reaches the operators a frame later.
void Opl2::Deliver(uint8_t reg, uint8_t value) {
  // A0h-CFh decode the channel from the low nibble so that Eh and Fh are channels 0 and 1
  // (measured: exact), 9h-Bh are channels 0-2 with their modulators a frame ahead (measured,
  // see ModulatorAhead), and Ch and Dh reach no channel (BDh is the rhythm register).
  if (reg >= 0xa0 && reg < 0xd0 && (reg & 0x0f) >= kChannels && reg != 0xbd) {
    constexpr int8_t kAlias[7] = {0, 1, 2, -1, -1, 0, 1};
    const int c = kAlias[(reg & 0x0f) - kChannels];
    if (c < 0) return;
    if ((reg & 0x0f) < 0x0c) ModulatorAhead(c, reg & 0xf0, value, true);
    reg = static_cast<uint8_t>((reg & 0xf0) | c);
  }
  if (reg >= 0x02 && reg <= 0x04) {
    ApplyWrite(reg, value);
    return;
  }
  if (reg == 0x01) reg01_ = value;
  if (reg == 0x08) {
    if (bool(value & 0x40) != note_select_late_) {
      note_select_late_ = value & 0x40;
      RefreshNoteSelect(true);
    }
    return;
  }
  // While 01h bit 5 is clear a waveform write is lost; a waveform chosen before plays on.
  if (reg >= 0xe0 && reg < 0xf6 && !(reg01_ & 0x20)) return;
  // Operator and connection registers: each field reaches the slots in the frame its table
  // says (see kOperatorPath); a write whose fields differ is split by its bits.
  if ((reg >= 0x20 && reg < 0xa0) || (reg >= 0xe0 && reg < 0xf6) || (reg >= 0xc0 && reg < 0xc9)) {
    uint8_t masks[3] = {0, 0, 0};
    if (reg >= 0xc0 && reg < 0xe0) {
      const int c = reg & 0x0f;
      masks[kFeedbackPath[c]] |= 0x0e;
      masks[kConnectionPath[c]] |= 0x01;
    } else {
      const int slot = kSlotIndex[reg & 0x1f];
      if (slot < 0) return;
      const int group = reg >= 0xe0 ? 4 : (reg >> 5) - 1;  // 20h, 40h, 60h, 80h, E0h
      for (const FieldPath& f : kOperatorPath[group]) masks[f.path[slot]] |= f.bits;
    }
    if (masks[0]) ApplyWrite(reg, value, masks[0]);
    if (masks[1]) Queue(queue_, queued_, {reg, value, masks[1]});
    if (masks[2]) Queue(late_, late_count_, {reg, value, masks[2]});
    return;
  }
  if (reg >= 0xa0 && reg < 0xc0 && (reg & 0x0f) < kChannels) {
    Unpark(reg & 0x0f);
    Channel& ch = channels_[reg & 0x0f];
    if (reg < 0xb0) {
      ch.ksl_fnum = static_cast<uint16_t>((ch.ksl_fnum & 0x300) | value);
    } else {
      ch.ksl_fnum = static_cast<uint16_t>((ch.ksl_fnum & 0xff) | ((value & 3) << 8));
      ch.ksl_block = (value >> 2) & 7;
    }
    if ((reg & 0x0f) < 3) mod_ksl_tuning_[reg & 0x0f] = {ch.ksl_fnum, ch.ksl_block};
    UpdateChannel(ch);
  }
  if (reg >= 0xb0 && reg < 0xb0 + kChannels) {
    ArmKeyOn(reg & 0x0f, value & 0x20, regbd_);
    HoldAttackForKeyOff(reg & 0x0f, value & 0x20, regbd_);
  }
  if (reg == 0xbd) {
    WriteModes(value);
    for (int c = 6; c < kChannels; ++c) {
      ArmKeyOn(c, channels_[c].key, value);
      HoldAttackForKeyOff(c, channels_[c].key, value);
    }
  }
  Queue(queue_, queued_, {reg, value, 0xff});
}

void Opl2::Queue(std::array<Write, kQueue>& queue, int& count, Write write) {
  if (count == kQueue) {
    // Full (a program writing faster than any chip takes): what waits for the next frame is
    // applied now, and a write for the frame after waits for the next one instead.
    if (&queue != &queue_) {
      Queue(queue_, queued_, write);
      return;
    }
    ApplyQueued();
  }
  queue[count++] = write;
}

void Opl2::ApplyQueued() {
  for (int i = 0; i < queued_; ++i) ApplyWrite(queue_[i].reg, queue_[i].value, queue_[i].mask);
  queued_ = 0;
}

void Opl2::ApplyWrite(uint8_t reg, uint8_t value, uint8_t mask) {
  if (reg >= 0x20 && reg < 0xa0) {
    WriteOperator(reg & 0x1f, reg & 0xe0, value, mask);
    return;
  }
  if (reg >= 0xe0 && reg < 0xf6) {
    WriteOperator(reg & 0x1f, 0xe0, value, mask);
    return;
  }
  const int c = reg & 0x0f;
  if (reg >= 0xa0 && c < kChannels) Unpark(c);
  if (reg == 0xbd) UnparkAll();
  switch (reg & 0xf0) {
    case 0x00:
      if (reg == 0x02) timer1_reload_ = value;
      if (reg == 0x03) timer2_reload_ = value;
      if (reg == 0x04) WriteTimerControl(value);
      return;
    case 0xa0:
      if (c < kChannels) {
        channels_[c].fnum = static_cast<uint16_t>((channels_[c].fnum & 0x300) | value);
        if (c < 3) mod_tuning_[c] = {channels_[c].fnum, channels_[c].block};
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
        if (c < 3) mod_tuning_[c] = {ch.fnum, ch.block};
        UpdateChannel(ch);
        UpdateKeys(c);
      }
      return;
    case 0xc0:
      if (c < kChannels) {
        Channel& ch = channels_[c];
        const uint8_t now = static_cast<uint8_t>((ch.fb << 1) | (ch.additive ? 1 : 0));
        value = static_cast<uint8_t>((now & ~mask) | (value & mask));
        ch.fb = (value >> 1) & 7;
        ch.additive = (value & 1) != 0;
        ch.fb_mul = ch.fb ? 1 << ch.fb : 0;
        ch.fm_mask = ch.additive ? 0 : -1;
      }
      return;
    default:
      return;
  }
}

// Operator registers, by slot offset 00h-15h:
//   20h: AM | VIB | EGT | KSR | MULT(4)    40h: KSL(2) | TL(6)
//   60h: AR(4) | DR(4)                     80h: SL(4) | RR(4)      E0h: waveform(2)
void Opl2::WriteOperator(int slot_reg, uint8_t base, uint8_t value, uint8_t mask) {
  const int c = kSlotChannel[slot_reg];
  if (c < 0) return;
  Unpark(c);
  Channel& ch = channels_[c];
  Operator& op = ch.op[kSlotOperator[slot_reg]];
  value = static_cast<uint8_t>((RegisterValue(op, base) & ~mask) | (value & mask));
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

// An operator register as it stands (a write may come in parts, see WriteRegister).
uint8_t Opl2::RegisterValue(const Operator& op, uint8_t base) {
  switch (base) {
    case 0x20: return static_cast<uint8_t>((op.am << 7) | (op.vib << 6) | (op.egt << 5) | (op.ksr << 4) | op.mult);
    case 0x40: return static_cast<uint8_t>((op.ksl << 6) | op.tl);
    case 0x60: return static_cast<uint8_t>((op.ar << 4) | op.dr);
    case 0x80: return static_cast<uint8_t>((op.sl << 4) | op.rr);
    default: return op.wave;
  }
}

// BDh: AM depth | VIB depth | rhythm | BD | SD | TT | CY | HH
// The drums' bits reach the operators a frame after the tremolo and vibrato depths and the
// rhythm mode bit (WriteModes, at once: a new vibrato depth a frame late leaves a phase offset
// for good, lfo_depths_a; the die leaves rhythm mode a sample before the drums' keys, rhythm_a).
void Opl2::WriteRhythm(uint8_t value) {
  regbd_ = static_cast<uint8_t>((regbd_ & 0xe0) | (value & 0x1f));
  for (int c = 6; c < kChannels; ++c) UpdateKeys(c);
}

void Opl2::WriteModes(uint8_t value) {
  const uint8_t changed = static_cast<uint8_t>((regbd_ ^ value) & 0xe0);
  regbd_ = static_cast<uint8_t>((value & 0xe0) | (regbd_ & 0x1f));
  if (changed & 0x80) {
    // The carriers of channels 0 and 1 take a new tremolo depth with the rest of the write.
    tremolo_slow_ = TremoloLevel(regbd_ & 0x80);
    RefreshAttenuation(channels_[0].op[1]);
    RefreshAttenuation(channels_[1].op[1]);
  }
  if ((changed & 0x60) == 0) return;
  UnparkAll();  // channels 6-8 are never parked in rhythm mode
  if (changed & 0x40)
    for (Channel& ch : channels_) UpdateChannel(ch);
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
  if (t1 && !timer1_on_) {
    timer1_ = timer1_reload_;
    timer1_reloading_ = false;
    // Starting timer 1 in CSM mode keys every operator on as its overflow does.
    if (csm_mode_) {
      csm_due_[0] |= 1u << 1;
      csm_due_[1] |= 1u << 2;
    }
  }
  if (t2 && !timer2_on_) timer2_ = timer2_reload_;
  timer1_on_ = t1;
  timer2_on_ = t2;
}

void Opl2::UpdateChannel(Channel& ch) {
  UpdateOperator(ch, ch.op[0]);
  UpdateOperator(ch, ch.op[1]);
}

// The F-number and block an operator hears: its channel's, but for the modulators of channels
// 0-2 when a write reaches them ahead of their channel (ModulatorAhead).
Opl2::Tuning Opl2::Heard(const Channel& ch, const Operator& op) const {
  const auto c = &ch - channels_.data();
  return c < 3 && &op == &ch.op[0] ? mod_tuning_[c] : Tuning{ch.fnum, ch.block};
}

// The same for the key-scale level, which takes a write a frame before the phase does.
Opl2::Tuning Opl2::HeardForKeyScale(const Channel& ch, const Operator& op) const {
  const auto c = &ch - channels_.data();
  return c < 3 && &op == &ch.op[0] ? mod_ksl_tuning_[c] : Tuning{ch.ksl_fnum, ch.ksl_block};
}

void Opl2::UpdateOperator(const Channel& ch, Operator& op) {
  op.level = Level(ch, op);
  op.phase_inc = VibratoInc(ch, op);
  op.sustain_top = op.sl == 15 ? 31 : op.sl;
  op.wave_base = static_cast<uint16_t>(op.wave * 1024);
  op.am_mask = op.am ? 0xff : 0;
  UpdateRates(ch, op);
  RefreshAttenuation(op);
}

// The key-scaled rates: the key-scale number is block x 2 and the note bit, F-number bit 9, or
// bit 8 with the note select set; a quarter of it unless KSR. They follow the F-number and the
// block a key-scale level does (HeardForKeyScale) and the note select as the slot hears it.
void Opl2::UpdateRates(const Channel& ch, Operator& op) const {
  const bool note_select = LateSlot(op) ? note_select_late_ : note_select_;
  const Tuning t = HeardForKeyScale(ch, op);
  const int ksn = (t.block << 1) | ((t.fnum >> (note_select ? 8 : 9)) & 1);
  const int ksr_offset = op.ksr ? ksn : ksn >> 2;  // added to 4 x rate
  auto rate = [&](int r) { return static_cast<uint8_t>(r == 0 ? 0 : std::min(63, r * 4 + ksr_offset)); };
  op.attack_rate = rate(op.ar);
  op.decay_rate = rate(op.dr);
  op.release_rate = rate(op.rr);
  SetState(op, op.state);
}

// The carriers of channels 0 and 1 and channels 6-8 take a new vibrato depth or note select a
// frame after the other slots.
bool Opl2::LateSlot(const Operator& op) const {
  return !std::less<const Operator*>{}(&op, &channels_[6].op[0]) || &op == &channels_[0].op[1] ||
         &op == &channels_[1].op[1];
}

void Opl2::RefreshNoteSelect(bool late) {
  for (Channel& ch : channels_)
    for (Operator& op : ch.op)
      if (LateSlot(op) == late) UpdateRates(ch, op);
}

// TL + KSL, in envelope units.
uint16_t Opl2::Level(const Channel& ch, const Operator& op) const {
  const Tuning t = HeardForKeyScale(ch, op);
  const int ksl = std::max(0, kKslRom[t.fnum >> 6] * 4 - (8 - t.block) * 32);
  return static_cast<uint16_t>((op.tl << 2) + (ksl >> kKslShift[op.ksl]));
}

void Opl2::UpdateLevel(const Channel& ch, Operator& op) {
  op.level = Level(ch, op);
  RefreshAttenuation(op);
}

void Opl2::RefreshAttenuation(Operator& op) const {
  const bool late = !std::less<const Operator*>{}(&op, &channels_[6].op[0]);  // channels 6-8
  const uint8_t tremolo = late ? tremolo_late_
                          : (&op == &channels_[0].op[1] || &op == &channels_[1].op[1]) ? tremolo_slow_
                                                                                       : tremolo_;
  op.att8 = static_cast<uint16_t>(std::min(kMaxEnv, op.env + op.level + (tremolo & op.am_mask)) << 3);
  RefreshMute(op);
}

// An envelope within 8 steps of maximum attenuation (its top six bits set) outside its attack
// turns the operator's output off: it gives 0 on both halves of the wave, not the -1 (the one's
// complement of 0) of the negative one.
void Opl2::RefreshMute(Operator& op) {
  op.out_mask = (op.env >= kEnvOff && op.state != EgState::kAttack) ? 0 : -1;
}

// The state and the rate it runs at; a sustained note holds (rate 0) unless EGT is clear.
void Opl2::SetState(Operator& op, EgState state) const {
  op.state = state;
  if (op.armed) {  // in its attack, but its envelope has not seen the key-on yet
    op.eg_rate = 0;
    RefreshEnvelopeEnd(op);
    RefreshMute(op);
    return;
  }
  switch (state) {
    // An attack at 60-63 takes no steps: it is there at the key-on (SetKey), and one already
    // under way when its rate rises to 60 (a new AR, KSR switched on) stays where it is.
    case EgState::kAttack: op.eg_rate = op.attack_rate >= 60 ? 0 : op.attack_rate; break;
    case EgState::kDecay: op.eg_rate = op.decay_rate; break;
    case EgState::kSustain: op.eg_rate = op.egt ? 0 : op.release_rate; break;
    case EgState::kRelease: op.eg_rate = op.release_rate; break;
  }
  RefreshEnvelopeEnd(op);
  // CSM's hold: an attack takes no step in that frame, whatever else is written in it.
  if (op.csm_held && state == EgState::kAttack) op.eg_gate = 0;
  RefreshMute(op);
}

// Only an envelope step, a state change or a register write moves these.
void Opl2::RefreshEnvelopeEnd(Operator& op) {
  const bool end_due = op.state == EgState::kAttack
                           ? op.env == 0
                           : (op.state == EgState::kDecay && (op.env >> 4) == op.sustain_top) ||
                                 (op.env >= kEnvOff && op.env != kMaxEnv);
  op.eg_gate = static_cast<uint8_t>(op.held ? 0 : end_due ? 15 : op.eg_rate >> 2);
}

// The phase increment, with the vibrato's F-number offset: 0, +r/2, +r, +r/2, 0, -r/2, -r,
// -r/2 where r is the top three F-number bits, halved for the shallow depth.
uint32_t Opl2::VibratoInc(const Channel& ch, const Operator& op) const {
  const Tuning t = Heard(ch, op);
  int fnum = t.fnum;
  if (op.vib) {
    const uint8_t step = &ch >= &channels_[6] ? vibrato_step_late_ : vibrato_step_;
    int r = (t.fnum >> 7) & 7;
    // The carriers of channels 0 and 1 and channels 6-8 take a new depth a frame late.
    if (!(LateSlot(op) ? vib_depth_slow_ : (regbd_ & 0x40))) r >>= 1;
    const int s = step & 3;
    const int offset = s == 0 ? 0 : s == 2 ? r : r >> 1;
    fnum += (step & 4) ? -offset : offset;
  }
  // The phase adds half of (F-number << block) times the multiple; a multiple of 1/2 halves it
  // once more, losing the low bit.
  const uint32_t half = static_cast<uint32_t>(fnum << t.block) >> 1;
  return op.mult == 0 ? half & ~1u : half * kMult2[op.mult];
}

// The operators' keys: the channel's, or in rhythm mode also the drums' bits of BDh.
void Opl2::Keys(int c, bool key, uint8_t bd, bool* mod_key, bool* car_key) {
  *mod_key = *car_key = key;
  if (bd & 0x20) {
    if (c == 6) *mod_key = *car_key = key || (bd & 0x10);
    if (c == 7) {
      *mod_key = key || (bd & 0x01);
      *car_key = key || (bd & 0x08);
    }
    if (c == 8) {
      *mod_key = key || (bd & 0x04);
      *car_key = key || (bd & 0x02);
    }
  }
}

void Opl2::UpdateKeys(int c) {
  Channel& ch = channels_[c];
  bool mod_key, car_key;
  Keys(c, ch.key, regbd_, &mod_key, &car_key);
  // An operator's key is its own or CSM's: in CSM's key-on frame a key-off waits for its end
  // (ReleaseCsmKeys). A key-off taking effect as CSM's key-on is on its way meets it: the
  // operator is armed for it instead of released, and the modulators of channels 0-2, which
  // take the key-off a frame late, stay on into it.
  const int g = c < 6 ? 0 : 1;
  if (csm_key_[g]) mod_key = car_key = true;
  if (csm_arm_[g] && c < 3) mod_key = true;
  SetKey(ch.op[0], mod_key);
  SetKey(ch.op[1], car_key);
  for (Operator& op : ch.op) DisarmKeyOn(op);
  if (csm_arm_[g]) ArmKeyOn(c, true, regbd_);
}

void Opl2::DisarmKeyOn(Operator& op) const {
  if (!op.armed) return;
  op.armed = false;  // keyed off again before the key-on got to the envelope
  SetState(op, EgState::kRelease);
}

// A key-on reaches an operator's state a frame before the rest of the write (its envelope's
// first step, its phase reset): for that frame the operator is in its attack at the level it
// had, so one keyed on from maximum attenuation gives -1 on its negative half.
void Opl2::ArmKeyOn(int c, bool key, uint8_t bd, int ops) {
  bool keys[2];
  Keys(c, key, bd, &keys[0], &keys[1]);
  if (!keys[0] && !keys[1]) return;
  Unpark(c);
  Channel& ch = channels_[c];
  for (int i = 0; i < ops; ++i) {
    Operator& op = ch.op[i];
    if (keys[i] && op.csm_held) {  // in CSM's key-on frame: it steps from the next on
      op.csm_held = false;
      SetState(op, op.state);
    }
    if (!keys[i] || op.key || op.state == EgState::kAttack) continue;
    op.armed = true;
    SetState(op, EgState::kAttack);
  }
}

// A key-off reaches an operator in its attack a frame before the rest of it, as a key-on does
// (ArmKeyOn): its attack takes no step in that frame, and the release comes with the write.
void Opl2::HoldAttackForKeyOff(int c, bool key, uint8_t bd, int ops) {
  Channel& ch = channels_[c];
  bool keys[2];
  Keys(c, key, bd, &keys[0], &keys[1]);
  for (int i = 0; i < ops; ++i) {
    Operator& op = ch.op[i];
    if (keys[i] || !op.key || op.state != EgState::kAttack) continue;
    Unpark(c);
    op.held = true;  // until SetKey: a new rate or F-number in the meantime keeps it held
    op.eg_gate = 0;
  }
}

// A key-on resets the phase (the hi-hat still mixes the cymbal's from before, RunRhythm).
void Opl2::ResetPhase(Operator& op) { op.phase = 0; }

void Opl2::SetKey(Operator& op, bool on, bool reset_phase) {
  if (op.held) {
    op.held = false;
    RefreshEnvelopeEnd(op);
  }
  if (on && !op.key) {
    op.armed = false;
    if (op.attack_rate >= 60 && op.env != 0) {
      op.env = 0;  // an attack at 60-63 is there at the key-on
      RefreshAttenuation(op);
    }
    SetState(op, EgState::kAttack);
    if (reset_phase) ResetPhase(op);
  } else if (!on && op.key) {
    SetState(op, EgState::kRelease);
  }
  op.key = on;
}

void Opl2::StepTimers() {
  const uint32_t frame = sample_ - 1;  // the die's frame, as the writes to 02h-04h see it
  // Timer 1's overflow is taken a frame after the count that ran over: it takes its reload
  // value then, and keys every operator on if 08h bit 7 is set then (a value written to 02h
  // or 08h in that frame counts).
  if (timer1_reloading_) {
    timer1_reloading_ = false;
    timer1_ = timer1_reload_;
    if (csm_mode_) {
      csm_due_[0] |= 1u << (kCsmDelay - 1);
      csm_due_[1] |= 1u << kCsmDelay;  // channels 6-8 a frame later
    }
  }
  if ((frame & 3) == 0 && timer1_on_ && ++timer1_ == 0) {
    timer1_reloading_ = true;
    if (!timer1_masked_) status_ |= 0xc0;
  }
  if ((frame & 15) == 0 && timer2_on_ && ++timer2_ == 0) {
    timer2_ = timer2_reload_;
    if (!timer2_masked_) status_ |= 0xa0;
  }
}

// CSM: every operator keyed on for one frame, kCsmDelay frames after timer 1 overflowed, the
// phases reset with it. Like a written key-on it reaches the operators' state a frame before
// (ArmKeyOn). It runs between frames, before the modulators of channels 0-2 of the next
// frame (see Generate), so all 18 slots see it in the same frame.
void Opl2::StepCsm() {
  UnparkAll(1);  // channels 0-2: the next frame's modulator step is still to come
  for (int g = 0; g < 2; ++g) {
    const int from = g == 0 ? 0 : 6, to = g == 0 ? 6 : kChannels;
    const uint8_t due = csm_due_[g];
    csm_due_[g] = static_cast<uint8_t>(due >> 1);
    csm_arm_[g] = due & 2;
    if (csm_key_[g]) {
      if (due & 1) {
        // A key-on in the frame after another (timer 1 started a frame before it overflows)
        // keeps the key on for two frames: no new edge; the envelope took its step in the
        // first and takes none in this one, before the release.
        for (int c = from; c < to; ++c) {
          bool keys[2];
          QueuedKeys(c, &keys[0], &keys[1]);
          for (int i = 0; i < 2; ++i) {
            Operator& op = channels_[c].op[i];
            if (keys[i] || op.csm_held) continue;
            op.csm_held = true;
            SetState(op, op.state);
          }
        }
        continue;
      }
      csm_key_[g] = false;
      for (int c = from; c < to; ++c) ReleaseCsmKeys(c);
    }
    if (due & 2)
      for (int c = from; c < to; ++c) ArmKeyOn(c, true, regbd_);
    if (!(due & 1)) continue;
    for (int c = from; c < to; ++c) {
      // A note held on has no key-on edge: its phase runs on and its envelope steps. Keyed
      // on by CSM alone, an operator's envelope takes no step in this frame (whatever else is
      // written in it); one keyed on by a write as well steps as from a written key-on.
      bool keys[2];
      QueuedKeys(c, &keys[0], &keys[1]);
      for (int i = 0; i < 2; ++i) {
        Operator& op = channels_[c].op[i];
        if (op.key) continue;
        ResetPhase(op);
        op.csm_held = !keys[i] && !(due & 2);
        SetKey(op, true, false);
      }
    }
    csm_key_[g] = true;
  }
}

// The operators' keys as the writes queued for the next frame leave them (a key-on or
// key-off is there a frame before the rest of its write, see ArmKeyOn).
void Opl2::QueuedKeys(int c, bool* mod_key, bool* car_key) const {
  bool key = channels_[c].key;
  uint8_t bd = regbd_;
  for (int i = 0; i < queued_; ++i) {
    if (queue_[i].reg == 0xb0 + c) key = queue_[i].value & 0x20;
    if (queue_[i].reg == 0xbd) bd = static_cast<uint8_t>((bd & 0xe0) | (queue_[i].value & 0x1f));
  }
  Keys(c, key, bd, mod_key, car_key);
}

// The end of CSM's key-on frame. An operator's key is the channel's (or its drum's) or CSM's,
// so one keyed on again by a write in the meantime has no key-off between: it goes on in the
// attack CSM started, its phase not reset again.
void Opl2::ReleaseCsmKeys(int c) {
  Channel& ch = channels_[c];
  bool now[2], next[2];
  Keys(c, ch.key, regbd_, &now[0], &now[1]);
  QueuedKeys(c, &next[0], &next[1]);
  // The modulators of channels 0-2 take a written key a frame after the rest (they are worked
  // out before the frame's writes, see Generate): one queued now comes after a frame off.
  if (c < 3) next[0] = now[0];
  for (int i = 0; i < 2; ++i) {
    Operator& op = ch.op[i];
    if (op.csm_held) {
      op.csm_held = false;
      SetState(op, op.state);
    }
    SetKey(op, now[i] || next[i]);
    DisarmKeyOn(op);
  }
}

// eg.min_hi already says whether the counter steps this rate in this frame. Rates 44-47 step
// every other frame by 0 or 1; from 48 up see EgHighIncrement (a decay or release at 60-63
// adds 4 a frame).
int Opl2::EgIncrement(int rate, const EgClock& eg) {
  const int hi = rate >> 2, lo = rate & 3;
  if (hi < eg.min_hi) return 0;
  if (hi < 12) return kEgPatternLow[lo][(eg.counter >> (12 - hi)) & 7];
  return kEgHigh.inc[hi - 12][lo][eg.counter & 7];
}

// Most samples ask nothing of an envelope: the counter does not step its rate, and an attack
// or decay has not reached its end.
inline void Opl2::StepEnvelope(Operator& op, const EgClock& eg) {
  if (op.eg_gate < eg.min_hi) return;
  StepEnvelopeChange(op, eg);
}

// An attack ends at 0, a decay when the envelope's top five bits equal SL (a decay already
// below a newly written SL runs on to the bottom); both are checked before the step, so the
// state changes a frame after the level got there. From rate 60 the attack is there at the
// key-on (SetState). The largest attack step (8) would overshoot 0: it lands on 0. A decay or
// release that has reached the off zone (1F8h and up) goes to 1FFh in the next frame, whatever
// its rate (a key-on in that frame attacks from where it was). The envelope steps after its
// operator's output, so a step is heard from the next frame.
void Opl2::StepEnvelopeChange(Operator& op, const EgClock& eg) {
  if (op.state == EgState::kAttack) {
    if (op.env == 0) {
      SetState(op, EgState::kDecay);
      return;
    }
  } else if (op.state == EgState::kDecay && (op.env >> 4) == op.sustain_top) {
    SetState(op, EgState::kSustain);
    return;
  } else if (op.env >= kEnvOff) {
    op.env = kMaxEnv;
    MayPark(op);
    RefreshAttenuation(op);
    RefreshEnvelopeEnd(op);
    return;
  }
  const int inc = EgIncrement(op.eg_rate, eg);
  if (inc == 0) return;
  if (op.state == EgState::kAttack) {
    op.env = static_cast<uint16_t>(std::max(0, op.env + ((~op.env * inc) >> 3)));
  } else {
    op.env = static_cast<uint16_t>(std::min(kMaxEnv, op.env + inc));
    if (op.env == kMaxEnv) MayPark(op);
  }
  RefreshAttenuation(op);
  RefreshEnvelopeEnd(op);
}

// One operator's output, 13-bit signed, for a 10-bit phase: log-sine, plus the attenuation,
// through the exponent ROM; the negative half is the one's complement.
int Opl2::OperatorOutput(const Operator& op, uint32_t phase_index) const {
  return WaveOutput(op, phase_index) & op.out_mask;
}

// The same before the output is turned off (see RefreshMute): what a modulator feeds its
// carrier and its own feedback. Off, it still gives -1 on its negative half there (lfo_depths_b
// and 17: a modulator released to silence went on moving its carrier's phase by one step).
int Opl2::WaveOutput(const Operator& op, uint32_t phase_index) {
  const int log = kRom.wave[op.wave_base + (phase_index & 0x3ff)];
  const int a = (log & 0x1fff) + op.att8;
  return kRom.exp[a] ^ -(log >> 15);
}

// Both operators at maximum attenuation and released: the channel adds nothing to the output,
// its outputs are off and its envelopes stand still, but its phases run on.
bool Opl2::Silent(const Channel& ch) {
  return ch.op[0].state == EgState::kRelease && ch.op[1].state == EgState::kRelease &&
         ch.op[0].env + ch.op[1].env == 2 * kMaxEnv;
}

// A parked channel owes one step of each operator for every sample since parked_at (less
// modulator_lag for a modulator whose step in the current sample is still to come).
void Opl2::Unpark(int c, uint32_t modulator_lag) {
  may_park_ = static_cast<uint16_t>(may_park_ | (1u << c));
  if (!(parked_ & (1u << c))) return;
  parked_ = static_cast<uint16_t>(parked_ & ~(1u << c));
  Channel& ch = channels_[c];
  const uint32_t steps = sample_ - ch.parked_at;
  Operator& car = ch.op[1];
  car.phase = (car.phase + steps * car.phase_inc) & 0xfffff;
  CatchUpModulator(ch, steps - modulator_lag);
}

void Opl2::MayPark(const Operator& op) {
  const auto offset = reinterpret_cast<const char*>(&op) - reinterpret_cast<const char*>(channels_.data());
  may_park_ = static_cast<uint16_t>(may_park_ | (1u << (offset / static_cast<std::ptrdiff_t>(sizeof(Channel)))));
}

// A live channel found silent at the start of its sample is skipped from this sample on.
bool Opl2::Park(int c) {
  Channel& ch = channels_[c];
  if (!Silent(ch)) return false;
  if (c < 3 && ch.op[0].heard != 0) {
    // A modulator of channels 0-2 was worked out at the end of the frame before, still in its
    // attack when a key-off reached it: that output is heard in this frame. Park in the next.
    may_park_ = static_cast<uint16_t>(may_park_ | (1u << c));
    return false;
  }
  parked_ = static_cast<uint16_t>(parked_ | (1u << c));
  ch.parked_at = sample_;
  return true;
}

void Opl2::UnparkAll(uint32_t modulator_lag_0_2) {
  may_park_ = 0x1ff;
  if (parked_ == 0) return;
  for (int c = 0; c < kChannels; ++c) Unpark(c, c < 3 ? modulator_lag_0_2 : 0);
}

// Does what that many RunSilentModulator calls would. The output is off: what it feeds is 0,
// or -1 on the sine's negative half, so the feedback is 0 or -1 and moves the phase's index
// back by at most one. That matters only on an index where the wave turns sign (0 and 512 of
// the sine): there the output is the loop's, not the phase's. On index 0 a -1 holds once it
// came in (from 1023), a 0 holds too; on 512 the output is -1 every third step. Elsewhere
// it is the phase's alone. So the steps are run from the last two in a row whose outputs are
// the phase's alone, or from the outputs at the park if the phase stood on such an index all
// the while (an index that comes back every few steps: see below).
void Opl2::CatchUpModulator(Channel& ch, uint32_t steps) {
  Operator& mod = ch.op[0];
  if (steps == 0) return;
  mod.heard = 0;
  const uint32_t inc = mod.phase_inc;
  const uint32_t start = mod.phase;
  if (ch.fb_mul == 0) {
    mod.phase = (start + steps * inc) & 0xfffff;
    mod.prev_out = steps >= 2 ? WaveOutput(mod, (mod.phase - inc) >> 10) : mod.out;
    mod.out = WaveOutput(mod, mod.phase >> 10);
    return;
  }
  // Step k leaves the phase at start + k * inc; its output is the phase's unless on an edge.
  const auto on_edge = [&mod, start, inc](uint32_t k) {
    const uint32_t index = ((start + k * inc) >> 10) & 0x3ff;
    return WaveOutput(mod, index) != WaveOutput(mod, index - 1);
  };
  uint32_t k = steps;
  uint32_t run = 0;
  if ((inc & 0x3ffff) == 0) {
    // The index comes back every 1, 2 or 4 steps: with the four pairs of last outputs the
    // loop's period divides 48, and it is in it after 16 steps at most.
    k = 0;
    run = steps <= 64 ? steps : 16 + (steps - 16) % 48;
  } else {
    while (k > 0 && (on_edge(k) || (k > 1 && on_edge(k - 1)))) --k;
    run = steps - k;
  }
  mod.phase = (start + k * inc) & 0xfffff;
  if (k > 0) {
    mod.prev_out = k >= 2 ? WaveOutput(mod, (mod.phase - inc) >> 10) : mod.out;
    mod.out = WaveOutput(mod, mod.phase >> 10);
  }
  for (uint32_t i = 0; i < run; ++i) RunSilentModulator(ch);
  mod.phase = (start + steps * inc) & 0xfffff;
}

// The phase is 20 bits; its low 20 bits wrap the same when the sum runs on in 32 bits, and
// every reader takes only those.
void Opl2::StepPhase(Operator& op) { op.phase += op.phase_inc; }

int Opl2::Feedback(const Channel& ch) {
  return ((ch.op[0].out + ch.op[0].prev_out) * ch.fb_mul) >> 9;
}

// The modulator is fed the average of its own last two outputs, scaled by the feedback.
[[gnu::always_inline]] inline void Opl2::RunModulator(Channel& ch, const EgClock& eg) {
  Operator& mod = ch.op[0];
  StepPhase(mod);
  const int fb = Feedback(ch);
  mod.prev_out = mod.out;
  mod.out = WaveOutput(mod, (mod.phase >> 10) + fb);
  mod.heard = static_cast<int16_t>(mod.out & mod.out_mask);  // off or not as its envelope was before this step
  StepEnvelope(mod, eg);
}

// A released modulator at maximum attenuation is off (the sum hears nothing of it), but it
// still feeds its carrier and its own feedback -1 on the sine's negative half; its phase runs
// on.
void Opl2::RunSilentModulator(Channel& ch) {
  Operator& mod = ch.op[0];
  StepPhase(mod);
  const int fb = Feedback(ch);
  mod.prev_out = mod.out;
  mod.out = WaveOutput(mod, (mod.phase >> 10) + fb);
  mod.heard = 0;
}

// The carrier is fed the modulator's latest output (FM), or both are heard (additive).
[[gnu::always_inline]] inline int Opl2::RunCarrier(Channel& ch, const EgClock& eg) {
  Operator& car = ch.op[1];
  StepPhase(car);
  car.out = OperatorOutput(car, (car.phase >> 10) + (ch.op[0].out & ch.fm_mask));
  StepEnvelope(car, eg);
  return car.out;
}

// Rhythm mode: channel 6 is the bass drum; channel 7's operators are the hi-hat and the snare,
// channel 8's the tom and the cymbal. Hi-hat, snare and cymbal take their phases from a mix of
// the hi-hat's and the cymbal's phase bits and the noise. Each instrument sounds twice as loud.
// Returns all but the hi-hat and the tom, which go to *early: like the modulators of channels
// 6-8 in additive mode they reach the DAC a frame early. So the hi-hat heard with this frame's
// carriers is the next frame's, and it mixes its phase with the cymbal's of the frame before.
int Opl2::RunRhythm(int* early) {
  Channel& bd = channels_[6];
  const EgClock& eg = eg_[1];
  RunModulator(bd, eg);
  Operator& bd_car = bd.op[1];
  StepPhase(bd_car);
  bd_car.out = OperatorOutput(bd_car, (bd_car.phase >> 10) + (bd.additive ? 0 : bd.op[0].out));
  StepEnvelope(bd_car, eg);
  Operator& hh = channels_[7].op[0];
  Operator& sd = channels_[7].op[1];
  Operator& tt = channels_[8].op[0];
  Operator& cy = channels_[8].op[1];
  // The hi-hat mixes the cymbal's phase as the last rhythm frame left it: before any key-on
  // reset since, and from before rhythm mode began when this is its first frame.
  const uint32_t cy_before = cymbal_latch_;
  for (Operator* op : {&hh, &sd, &tt, &cy}) StepPhase(*op);
  const uint32_t p13 = hh.phase >> 10, p17 = cy.phase >> 10;
  auto mix = [](uint32_t h, uint32_t c) {
    return (((h >> 2) ^ (h >> 7)) | ((h >> 3) ^ (c >> 5)) | ((c >> 3) ^ (c >> 5))) & 1;
  };
  const uint32_t hh_mix = mix(p13, cy_before), cy_mix = mix(p13, p17);
  cymbal_latch_ = static_cast<uint16_t>(p17 & 0x3ff);
  const uint32_t bit8 = (p13 >> 8) & 1;
  // The hi-hat and the tom leave their modulators' feedback history as it was: leaving rhythm
  // mode, they take up feedback from the outputs they made before it.
  const int hh_out = OperatorOutput(hh, (hh_mix << 9) | ((hh_mix ^ noise_hh_) ? 0xd0 : 0x34));
  sd.out = OperatorOutput(sd, (bit8 << 9) | ((bit8 ^ noise_sd_) << 8));
  const int tt_out = OperatorOutput(tt, tt.phase >> 10);
  cy.out = OperatorOutput(cy, (cy_mix << 9) | 0x100);
  for (Operator* op : {&hh, &sd, &tt, &cy}) StepEnvelope(*op, eg);
  *early = 2 * (hh_out + tt_out);
  return 2 * (bd_car.out + sd.out + cy.out);
}

// The noise generator shifts left once every 4 master clocks (once an operator slot), 18 times
// a frame, taking in bit 22 XOR bit 8; nine shifts at once take in the nine bits (r >> 14) ^ r.
// An operator reads the register's low bit in its slot: the hi-hat (slot 13) after the 12th
// shift of the frame, the snare (slot 16) after the 15th.
void Opl2::StepNoise() {
  const uint32_t first = ((noise_ >> 14) ^ noise_) & 0x1ff;
  const uint32_t half = ((noise_ << 9) | first) & 0x7fffff;
  const uint32_t second = ((half >> 14) ^ half) & 0x1ff;
  noise_ = ((half << 9) | second) & 0x7fffff;
  noise_hh_ = static_cast<uint8_t>((second >> 6) & 1);
  noise_sd_ = static_cast<uint8_t>((second >> 3) & 1);
}

// The tremolo attenuation at the present step and a depth, in envelope units.
uint8_t Opl2::TremoloLevel(bool deep) const {
  const int trem = tremolo_pos_ < kTremoloSteps / 2 ? tremolo_pos_ : kTremoloSteps - tremolo_pos_;
  return static_cast<uint8_t>(trem >> (deep ? 2 : 4));
}

// The LFOs and the envelope counter for the sample about to start.
void Opl2::StartSample() {
  const uint32_t lfo = sample_ + kLfoLead;
  // Channels 6-8, the last third of the frame, take each vibrato step a frame after the rest.
  if ((lfo & 1023) == 0) {
    UnparkAll(1);  // channels 0-2: this sample's modulator step is still to come
    vibrato_step_ = (lfo >> 10) & 7;
    for (int c = 0; c < 6; ++c) UpdateChannel(channels_[c]);
  } else if ((lfo & 1023) == 1) {
    vibrato_step_late_ = vibrato_step_;
    for (int c = 6; c < kChannels; ++c) {
      Unpark(c);
      UpdateChannel(channels_[c]);
    }
  }
  if (vib_depth_slow_ != bool(regbd_ & 0x40)) {
    vib_depth_slow_ = regbd_ & 0x40;
    for (int c : {0, 1, 6, 7, 8}) {
      Unpark(c, c < 3 ? 1 : 0);
      UpdateChannel(channels_[c]);
    }
  }
  if ((lfo & 63) == 0) {
    tremolo_pos_ = static_cast<uint8_t>((lfo >> 6) % kTremoloSteps);
    tremolo_stale_ = true;
  }
  // Channels 6-8 hear a new tremolo level a frame after the rest, as they do a vibrato step.
  if (tremolo_late_ != tremolo_) {
    tremolo_late_ = tremolo_;
    for (int c = 6; c < kChannels; ++c) {
      RefreshAttenuation(channels_[c].op[0]);
      RefreshAttenuation(channels_[c].op[1]);
    }
  }
  if (tremolo_stale_) {
    tremolo_stale_ = false;
    const uint8_t tremolo = TremoloLevel(am_depth_now_), slow = TremoloLevel(regbd_ & 0x80);
    if (tremolo != tremolo_ || slow != tremolo_slow_) {
      tremolo_ = tremolo;
      tremolo_slow_ = slow;
      for (Channel& ch : channels_) {
        RefreshAttenuation(ch.op[0]);
        RefreshAttenuation(ch.op[1]);
      }
    }
  }
  eg_[1] = eg_[0];
  // Each time its low 19 bits have run over to 0, the counter skips the two counts after
  // that: one whole tick, both of its frames (measured: from frame 2^19 on every envelope
  // step lands two frames earlier, and again from 2^20; which two counts go, by the rates
  // from 44 to 63 stepping through it).
  if ((++eg_[0].counter & (kEgCounterWrap - 1)) == 1 && eg_[0].counter > 1) eg_[0].counter += 2;
  eg_[0].min_hi = static_cast<uint8_t>(12 - std::min(std::countr_zero(eg_[0].counter), 11));
}

// The chip works through its 18 operators in register-offset order, 4 master clocks each.
// Writes wait for the end of a frame (see WriteRegister); the modulators of channels 0-2, the
// first slots, are worked out at the end of the frame before theirs, so they first see a write
// a frame after the rest. The DAC takes the carriers' sum of a frame with the modulators of
// channels 6-8 in additive mode (the hi-hat and the tom in rhythm mode) of the next: those
// parts are `early`, the rest waits in pending_ for a frame.
void Opl2::Generate(int16_t* out, int count) {
  bool rhythm = regbd_ & 0x20;
  for (int n = 0; n < count; ++n) {
    if (timer1_on_ || timer2_on_ || timer1_reloading_) StepTimers();
    StepNoise();
    // The channels share nothing but the sum, so the independent modulators go first and then
    // the carriers (the processor overlaps them); the result is that of the chip's order.
    uint32_t live = ~parked_ & (rhythm ? 0x03fu : 0x1ffu);
    const uint32_t looked_at = live & may_park_;
    may_park_ = static_cast<uint16_t>(may_park_ & ~looked_at);
    for (uint32_t m = looked_at; m != 0; m &= m - 1) {
      const int c = std::countr_zero(m);
      if (Park(c)) live &= ~(1u << c);
    }
    for (uint32_t m = live & 0x038u; m != 0; m &= m - 1) RunModulator(channels_[std::countr_zero(m)], eg_[0]);
    for (uint32_t m = live & 0x1c0u; m != 0; m &= m - 1) RunModulator(channels_[std::countr_zero(m)], eg_[1]);
    int sum = 0, early = 0;
    for (uint32_t m = live & 0x03fu; m != 0; m &= m - 1) {
      Channel& ch = channels_[std::countr_zero(m)];
      sum += RunCarrier(ch, eg_[0]) + (ch.op[0].heard & ~ch.fm_mask);
    }
    if (rhythm) {
      sum += RunRhythm(&early);
    } else {
      for (uint32_t m = live & 0x1c0u; m != 0; m &= m - 1) {
        Channel& ch = channels_[std::countr_zero(m)];
        sum += RunCarrier(ch, eg_[1]);
        early += ch.op[0].heard & ~ch.fm_mask;
      }
    }
    out[n] = Dac(pending_ + early);
    pending_ = sum;
    ++sample_;
    StartSample();
    if (csm_key_[0] || csm_key_[1] || csm_due_[0] != 0 || csm_due_[1] != 0 || csm_arm_[0] || csm_arm_[1]) StepCsm();
    for (uint32_t live = ~parked_ & 0x007u; live != 0; live &= live - 1) {
      Channel& ch = channels_[std::countr_zero(live)];
      if (Silent(ch)) {
        RunSilentModulator(ch);
      } else {
        RunModulator(ch, eg_[0]);
      }
    }
    if (queued_ != 0) {
      ApplyQueued();
      rhythm = regbd_ & 0x20;
    }
    for (int i = 0; i < late_count_; ++i) queue_[queued_++] = late_[i];  // the queue is empty
    late_count_ = 0;
    if (incoming_count_ != 0) {
      DeliverIncoming();
      rhythm = regbd_ & 0x20;
    }

  }
}

}  // namespace pc
