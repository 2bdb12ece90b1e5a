// The FM player kit: plays an HSC-Tracker module on an AdLib-compatible card
// from the BIOS timer tick (interrupt 1Ch).
//
// Module layout (read in place, never changed):
//   0000h  128 instruments of 12 bytes
//   0600h  order list, positions 0-50 (80h and up: jump markers)
//   0633h  patterns of 64 rows x 9 channels x (note byte, effect byte)
#include "intro/hsckit.h"

#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/run.h"

namespace {

constexpr uint16_t kOrderListOffset = 0x600;
constexpr uint16_t kPatternsOffset = 0x633;
// 64 rows of 9 channels at 2 bytes each.
constexpr uint16_t kPatternBytes = 1152;
constexpr uint8_t kRowBytes = 18;
constexpr uint8_t kInstrumentBytes = 12;
constexpr uint8_t kLastPosition = 50;
constexpr uint8_t kNoInstrument = 0xFF;
// The chip's level registers hold attenuation, so the largest value is the quietest.
constexpr uint8_t kSoftest = 63;
constexpr uint16_t kKeyOn = 0x2000;
constexpr uint16_t kDefaultPort = 0x388;
constexpr uint16_t kNoPort = 0xFFFF;

// Register offsets of each channel's two operators; a carrier lies 3 above its modulator.
constexpr uint8_t kModulatorSlot[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t kCarrierSlot[9] = {0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15};
// One octave of semitones. The next octave reuses the table with the block raised by one, which
// doubles the pitch.
constexpr uint16_t kFNumber[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
constexpr uint16_t kCandidatePorts[9] = {0x388, 0x218, 0x228, 0x238, 0x248, 0x258, 0x268, 0x288, 0x338};

// What the chip should hold for one channel. Row events mostly change these values and set a flag;
// Send writes the flagged ones at the end of the tick.
struct HscChannel {
  uint8_t instrument;     // kNoInstrument after a reset
  uint16_t frequency;     // key-on bit 13, block bits 10-12, F-number bits 0-9
  uint8_t carrier_level;
  uint8_t modulator_level;
  uint8_t fine_tune;
  bool frequency_changed;
  bool carrier_changed;
  bool modulator_changed;
};

// The state shared by the timer interrupt and the entry functions. Start, Stop, Fade and Poll turn
// interrupts off before they touch it.
struct HscPlayer {
  const uint8_t* instruments;
  const uint8_t* order_list;
  const uint8_t* patterns;
  HscChannel channels[9];
  uint8_t speed;
  // Ticks left before the next row. It must be at least 1 when PlayTick runs, since it is
  // decremented before the test.
  uint8_t tick_counter;
  uint8_t order_position;
  uint8_t row;
  bool fade_requested;
  uint8_t fade_level;
  bool playing;
  bool handler_installed;
  pc::InterruptHandler previous_vector;
  uint16_t base_port = kDefaultPort;
  uint8_t play_mode;    // 0: play inside the tick; else the tick only marks one due
  uint8_t pass_on;      // non-zero: every tick goes on to the previous handler
  bool tick_due;
};

HscPlayer g_player;
// Whether this run's exit procedure is registered: it puts the kit back as
// it was loaded, so the next run in the same process starts from there.
bool g_exit_proc_added = false;

// --- register access ---------------------------------------------------------

void WriteRegister(uint8_t reg, uint8_t value) {
  const uint16_t port = g_player.base_port;
  pc::PortOut(port, reg);
  // The chip needs a pause after the register number and a longer one after the data. Port reads
  // provide it at a pace that depends little on the processor's speed.
  for (int i = 0; i < 6; ++i) pc::PortIn(port);
  pc::PortOut(static_cast<uint16_t>(port + 1), value);
  for (int i = 0; i < 35; ++i) pc::PortIn(static_cast<uint16_t>(port + 1));
}

uint8_t ReadStatus() { return pc::PortIn(g_player.base_port); }

void WaitRetraceStart() {
  const uint8_t* bios = pc::BiosDataArea();
  // The BIOS keeps the CRT controller's base port at 63h; the status port lies 6 above it, so 3D4h
  // leads to 3DAh.
  const uint16_t status_port = static_cast<uint16_t>((bios[0x63] | bios[0x64] << 8) + 6);
  while (pc::PortIn(status_port) & 0x08) {
  }
  while (!(pc::PortIn(status_port) & 0x08)) {
  }
}

// --- state --------------------------------------------------------------------

void ResetChip() {
  WriteRegister(0x01, 0x40);
  WriteRegister(0x04, 0x00);
  WriteRegister(0x08, 0x00);
  // The sweep also clears the key-on bits at B0h to B8h, so no note stays held.
  for (int reg = 0x20; reg <= 0xDF; ++reg) WriteRegister(static_cast<uint8_t>(reg), 0x00);
}

void ResetChannels() {
  for (HscChannel& ch : g_player.channels) {
    // No instrument number from a module equals this value, so the next InstrumentChange is sure
    // to write its registers.
    ch.instrument = kNoInstrument;
    ch.frequency = 0;
    ch.carrier_level = 0;
    ch.modulator_level = 0;
    ch.fine_tune = 0;
    ch.frequency_changed = true;
    ch.carrier_changed = true;
    ch.modulator_changed = true;
  }
}

bool Additive(const HscChannel& ch) {
  // The first test keeps the marker value from being used as an index. Bit 0 of record byte 8
  // connects both operators to the output, which makes the modulator's level part of the volume.
  return ch.instrument != kNoInstrument &&
         (g_player.instruments[ch.instrument * kInstrumentBytes + 8] & 0x01) != 0;
}

// A level byte at the current fade level: the key-scale bits stay, the
// attenuation moves from its own value towards 63.
uint8_t Scaled(uint8_t level) {
  const uint8_t attenuation = level & 0x3F;
  // Attenuation 10 at fade level 21: 53 * 42 / 63 = 35, so the result is 63 - 35 = 28. Level 0
  // leaves 10 as it is, and level 63 gives 63 for every input.
  const uint8_t faded =
      static_cast<uint8_t>(kSoftest - (kSoftest - attenuation) * (kSoftest - g_player.fade_level) / kSoftest);
  return static_cast<uint8_t>((level & 0xC0) | faded);
}

// --- playing ------------------------------------------------------------------

void InstrumentChange(uint8_t c, uint8_t instrument) {
  HscChannel& ch = g_player.channels[c];
  // Naming the current instrument again writes nothing, so levels set by effects since then stay
  // in force.
  if (ch.instrument == instrument) return;
  ch.instrument = instrument;
  const uint8_t* rec = g_player.instruments + instrument * kInstrumentBytes;
  const uint8_t car = kCarrierSlot[c];
  const uint8_t mod = kModulatorSlot[c];
  // The key goes off first, so a sounding note doesn't pass through a half-changed instrument.
  WriteRegister(static_cast<uint8_t>(0xB0 + c), 0x00);
  WriteRegister(static_cast<uint8_t>(0xC0 + c), rec[8]);
  WriteRegister(static_cast<uint8_t>(0x20 + car), rec[0]);
  WriteRegister(static_cast<uint8_t>(0x20 + mod), rec[1]);
  WriteRegister(static_cast<uint8_t>(0x60 + car), rec[4]);
  WriteRegister(static_cast<uint8_t>(0x60 + mod), rec[5]);
  WriteRegister(static_cast<uint8_t>(0x80 + car), rec[6]);
  WriteRegister(static_cast<uint8_t>(0x80 + mod), rec[7]);
  WriteRegister(static_cast<uint8_t>(0xE0 + car), rec[9]);
  WriteRegister(static_cast<uint8_t>(0xE0 + mod), rec[10]);
  WriteRegister(static_cast<uint8_t>(0x40 + car), rec[2]);
  WriteRegister(static_cast<uint8_t>(0x40 + mod), rec[3]);
  ch.carrier_level = rec[2];
  ch.modulator_level = rec[3];
  // The levels just written ignore the fade. Flagging them makes the next Send write them again,
  // scaled where the fade applies.
  ch.carrier_changed = true;
  ch.modulator_changed = true;
  ch.fine_tune = rec[11] >> 4;
}

void Effect(HscChannel& ch, uint8_t effect) {
  const uint8_t x = effect & 0x0F;
  switch (effect >> 4) {
    case 0x0:
      // PlayRow increments this to 64 and moves on to the next pattern. The row's other channels
      // still play, because PlayRow has already taken its event pointer.
      if (effect == 0x01) g_player.row = 63;  // pattern break after this row
      break;
    case 0x1:
      // Only the low byte slides; key-on, block and the top F-number bits stay. Effect 13h adds 4,
      // and a low byte of FEh wraps to 02h without a carry.
      ch.frequency = static_cast<uint16_t>((ch.frequency & 0xFF00) | ((ch.frequency + x + 1) & 0xFF));
      ch.frequency_changed = true;
      break;
    case 0x2:
      ch.frequency = static_cast<uint16_t>((ch.frequency & 0xFF00) | ((ch.frequency - x - 1) & 0xFF));
      ch.frequency_changed = true;
      break;
    case 0xA:
      // The operand 0 to 15 becomes an attenuation of 0 to 60; the instrument's key-scale bits are
      // dropped.
      ch.carrier_level = static_cast<uint8_t>(x * 4);
      ch.carrier_changed = true;
      break;
    case 0xB:
      ch.modulator_level = static_cast<uint8_t>(x * 4);
      ch.modulator_changed = true;
      break;
    case 0xC:
      ch.carrier_level = static_cast<uint8_t>(x * 4);
      ch.carrier_changed = true;
      // When both operators are heard, the volume must move both levels.
      if (Additive(ch)) {
        ch.modulator_level = static_cast<uint8_t>(x * 4);
        ch.modulator_changed = true;
      }
      break;
    case 0xF:
      g_player.speed = static_cast<uint8_t>(x + 1);
      // PlayTick reloaded the counter with the old speed before it played the row, so it has to be
      // set again here.
      g_player.tick_counter = g_player.speed;  // this row lasts as long
      break;
    default:
      break;
  }
}

void Event(uint8_t c, uint8_t note, uint8_t effect) {
  HscChannel& ch = g_player.channels[c];
  // With this note value the effect byte is an instrument number, so neither a note nor an effect
  // follows.
  if (note == 0x80) {
    InstrumentChange(c, effect & 0x7F);
    return;
  }
  if (note == 0x7F) {
    // Only the key-on bit goes; the pitch stays, so the release sounds at the note's own
    // frequency.
    ch.frequency &= static_cast<uint16_t>(~kKeyOn);
    ch.frequency_changed = true;
  } else if (note >= 0x01 && note <= 0x60) {
    // The key must go off before Send sets it again, or a note that follows a held one would not
    // restart its envelope.
    WriteRegister(static_cast<uint8_t>(0xB0 + c), 0x00);
    // Notes 1 to 96 cover blocks 0 to 7. Note 34 gives block 2 and semitone 9, so the frequency
    // word is 2000h + 800h + 611 = 2A63h.
    const uint8_t block = static_cast<uint8_t>((note - 1) / 12);
    const uint8_t semitone = static_cast<uint8_t>((note - 1) % 12);
    ch.frequency = static_cast<uint16_t>(kKeyOn + block * 0x400 + kFNumber[semitone]);
    ch.frequency_changed = true;
  }
  // The effect comes after the note, so a slide in the same event acts on the new pitch.
  Effect(ch, effect);
}

uint8_t JumpTarget(uint8_t marker) {
  const uint8_t t = marker & 0x7F;
  // Marker 85h leads to position 5; a target above 48 leads back to the start.
  return t <= 48 ? t : 0;
}

// The position played after the pattern at `position`.
uint8_t NextPosition(const uint8_t* order_list, uint8_t position) {
  uint8_t next = static_cast<uint8_t>(position + 1);
  // An order list that reaches its end without a marker starts again.
  if (next > kLastPosition) next = 0;
  // Markers are resolved on the way to the next position: if the entry after position 9 is 82h,
  // position 2 follows. The target's own entry is not tested again.
  const uint8_t entry = order_list[next];
  return entry >= 0x80 ? JumpTarget(entry) : next;
}

void PlayRow() {
  const uint8_t pattern = g_player.order_list[g_player.order_position];
  // Pattern 2, row 5 begins at 2 * 1152 + 5 * 18 = 2394. The pointer is taken before any event
  // runs because an effect may change the row.
  const uint8_t* events = g_player.patterns + pattern * kPatternBytes + g_player.row * kRowBytes;
  for (uint8_t c = 0; c < 9; ++c) Event(c, events[c * 2], events[c * 2 + 1]);
  if (++g_player.row < 64) return;
  g_player.row = 0;
  g_player.order_position = NextPosition(g_player.order_list, g_player.order_position);
}

void Send(uint8_t c) {
  HscChannel& ch = g_player.channels[c];
  // A fine-tuned channel is sent again every tick, changed or not. The tuning is added only on the
  // way out, so the stored frequency does not drift.
  if (ch.frequency_changed || ch.fine_tune != 0) {
    ch.frequency_changed = false;
    WriteRegister(static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>((ch.frequency & 0xFF) + ch.fine_tune));
    // The high byte carries the key-on bit, so it goes last, once the low byte of the pitch is in
    // place.
    WriteRegister(static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(ch.frequency >> 8));
  }
  if (ch.carrier_changed) {
    ch.carrier_changed = false;
    WriteRegister(static_cast<uint8_t>(0x40 + kCarrierSlot[c]), Scaled(ch.carrier_level));
  }
  if (ch.modulator_changed) {
    ch.modulator_changed = false;
    // A modulator that isn't heard directly shapes the tone, not the volume, so the fade leaves it
    // alone.
    const uint8_t level = Additive(ch) ? Scaled(ch.modulator_level) : ch.modulator_level;
    WriteRegister(static_cast<uint8_t>(0x40 + kModulatorSlot[c]), level);
  }
}

void FadeStep() {
  if (!g_player.fade_requested || g_player.fade_level >= kSoftest) return;
  // One step a tick: 63 ticks to silence, about three and a half seconds at the BIOS's usual 18.2
  // ticks a second. The rows go on playing until Stop.
  ++g_player.fade_level;
  for (HscChannel& ch : g_player.channels) {
    ch.carrier_changed = true;
    ch.modulator_changed = true;
  }
}

void PlayTick() {
  if (--g_player.tick_counter == 0) {
    // The reload comes before the row so that a speed effect in the row can override it.
    g_player.tick_counter = g_player.speed;
    PlayRow();
  }
  // Sending after the whole row means that several changes to one level cost a single write.
  // FadeStep follows, so its new level is heard from the next tick.
  for (int c = 8; c >= 0; --c) Send(static_cast<uint8_t>(c));
  FadeStep();
}

// Interrupt 1Ch: runs with interrupts off.
void TickHandler() {
  if (g_player.play_mode == 0) {
    PlayTick();
  } else {
    // A flag and not a count: ticks that pass between two polls merge into one.
    g_player.tick_due = true;
  }
  if (g_player.pass_on != 0 && g_player.previous_vector) g_player.previous_vector();
}

// --- the functions --------------------------------------------------------------

bool Probe(uint16_t port) {
  g_player.base_port = port;
  // Two waits in a row span at least one full frame, whatever point the beam is at.
  WaitRetraceStart();
  WaitRetraceStart();
  // Masks both chip timers, then clears their flags, so a chip that is present should read 0 in
  // the top three status bits.
  WriteRegister(0x04, 0x60);
  WriteRegister(0x04, 0x80);
  const uint8_t s1 = ReadStatus() & 0xE0;
  // Timer 1 counts up from FFh and overflows after one step of 80 microseconds, well within the
  // waits below. The status should then show the overflow and interrupt bits, C0h.
  WriteRegister(0x02, 0xFF);
  WriteRegister(0x04, 0x21);
  WaitRetraceStart();
  WaitRetraceStart();
  const uint8_t s2 = ReadStatus() & 0xE0;
  WriteRegister(0x04, 0x60);
  WriteRegister(0x04, 0x80);
  return s1 == 0x00 && s2 == 0xC0;
}

void Stop() {
  // With nothing playing there is no saved vector to restore, so repeated calls do nothing.
  if (!g_player.playing) return;
  pc::DisableInterrupts();
  // The vector goes back before the chip is cleared, so no later tick can write notes to it.
  if (g_player.handler_installed) {
    pc::SetIntVec(0x1C, g_player.previous_vector);
    g_player.handler_installed = false;
  }
  ResetChip();
  ResetChannels();
  g_player.playing = false;
  pc::EnableInterrupts();
}

// Every way out of a program that started the music (or chose the port)
// silences the card, gives the timer tick back and leaves the kit as loaded.
void StopAtExit() {
  // Stop must come first: the assignment after it wipes the saved vector and the port that Stop
  // needs.
  Stop();
  g_player = HscPlayer{};
  g_exit_proc_added = false;
}

void AddExitProcOnce() {
  if (g_exit_proc_added) return;
  pc::AddExitProc(StopAtExit);
  g_exit_proc_added = true;
}

void Detect(HscKitRegisters& regs) {
  AddExitProcOnce();
  regs.carry = false;
  // A port given by the caller is the only one tried; 0 means the candidate list, where the first
  // port that answers wins.
  if (regs.bx != 0) {
    if (Probe(regs.bx)) {
      regs.ax = regs.bx;
      return;
    }
  } else {
    for (const uint16_t port : kCandidatePorts) {
      if (Probe(port)) {
        regs.ax = port;
        return;
      }
    }
  }
  regs.ax = kNoPort;
  regs.carry = true;
}

void Start(const uint8_t* module, uint8_t play_mode, uint8_t pass_on) {
  pc::DisableInterrupts();
  // A tune still playing must give the vector back first, or the handler saved below would be
  // TickHandler itself.
  Stop();
  g_player.instruments = module;
  g_player.order_list = module + kOrderListOffset;
  g_player.patterns = module + kPatternsOffset;
  g_player.play_mode = play_mode;
  g_player.pass_on = pass_on;
  g_player.tick_due = false;
  ResetChip();
  ResetChannels();
  // Bit 5 lets the waveform registers take effect, so it is set before the instruments are
  // written.
  WriteRegister(0x01, 0x20);
  WriteRegister(0x08, 0x40);
  // Turns the chip's rhythm mode off, which leaves all nine channels for melody.
  WriteRegister(0xBD, 0x00);
  // Channel n begins with instrument n, so a module may play notes before it names an instrument.
  for (uint8_t c = 0; c < 9; ++c) InstrumentChange(c, c);
  g_player.fade_requested = false;
  g_player.fade_level = 0;
  // A count of 1 makes the very first tick play row 0.
  g_player.tick_counter = 1;
  g_player.order_position = 0;
  g_player.row = 0;
  g_player.speed = 2;
  // The hook goes in last, when everything that a tick reads has been set.
  g_player.previous_vector = pc::GetIntVec(0x1C);
  pc::SetIntVec(0x1C, TickHandler);
  g_player.handler_installed = true;
  g_player.playing = true;
  AddExitProcOnce();
  pc::EnableInterrupts();
}

void Fade() {
  pc::DisableInterrupts();
  // Only the request is made here; the ticks carry out the fade, so the call returns at once.
  g_player.fade_requested = true;
  pc::EnableInterrupts();
}

// Polled play: runs the tick that the timer marked due.
void Poll() {
  pc::DisableInterrupts();
  if (g_player.playing && g_player.tick_due) {
    g_player.tick_due = false;
    PlayTick();
  }
  pc::EnableInterrupts();
}

}  // namespace

void HscKitEntry(HscKitRegisters& regs) {
  switch (regs.ah) {
    case kHscStart:
      // BX 0100h, for example, means play mode 0 with pass-on set.
      Start(regs.es_si, static_cast<uint8_t>(regs.bx & 0xFF), static_cast<uint8_t>(regs.bx >> 8));
      break;
    case kHscPoll:
      Poll();
      break;
    case kHscStop:
      Stop();
      break;
    case kHscFade:
      Fade();
      break;
    case kHscDetect:
      Detect(regs);
      break;
    default:
      break;
  }
}

size_t HscModuleBytes(const uint8_t* module) {
  const uint8_t* order_list = module + kOrderListOffset;
  bool played[kLastPosition + 1] = {};
  uint8_t last_pattern = 0;
  // Walks the positions as playback does and stops at the first one met twice, so a looping order
  // list ends the walk too.
  for (uint8_t position = 0; !played[position]; position = NextPosition(order_list, position)) {
    played[position] = true;
    if (order_list[position] > last_pattern) last_pattern = order_list[position];
  }
  // Patterns count from 0: a highest pattern of 7 needs 1587 + 8 * 1152 = 10803 bytes.
  return kPatternsOffset + (static_cast<size_t>(last_pattern) + 1) * kPatternBytes;
}
