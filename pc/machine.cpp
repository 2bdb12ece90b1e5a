/*
 * Runs the emulated PC on one clock, now_, which the backend moves forward. Rendering audio is
 * what makes timer ticks happen: RenderAudio splits its output where ticks fall due and calls the
 * handler there, so music and sound stay in step. Port accesses go to the input status, the VGA or
 * the card, the last under the audio lock. The free functions at the end pass a program's calls to
 * the current machine, which must be set before they are used.
 */
#include "pc/machine.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/adlibcard.h"
#include "pc/console.h"
#include "pc/keys.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/run.h"
#include "pc/timer.h"
#include "pc/video.h"

namespace pc {

namespace {
Machine* g_current = nullptr;
// The machine whose tick handler this thread is running, if any. Which
// thread runs the tick (the program's, or an audio device's callback) is a
// fact about the thread, so the mark is kept per thread, naming its machine.
thread_local const Machine* t_tick_of = nullptr;
}  // namespace

// Audio is rendered up to the new time before the clock moves, so tick handlers run on the way
// still see the old time.
void Backend::Advance(Machine& m, Units to) {
  if (AudioInline()) m.RunAudioTo(SamplesBefore(to));
  m.SetNow(to);
}

Machine::Machine(Backend& backend) : backend_(backend) {
  // BIOS data area: 0049h video mode, 004Ah columns, 0063h CRT controller port.
  bios_data_[0x49] = 0x03;
  bios_data_[0x4A] = 80;
  // The port is a word stored low byte first: D4h, 03h is 3D4h.
  bios_data_[0x63] = 0xD4;
  bios_data_[0x64] = 0x03;
  bios_data_[0x84] = 24;
}

Machine::~Machine() {
  if (g_current == this) g_current = nullptr;
}

Machine* Machine::Current() { return g_current; }
void Machine::SetCurrent(Machine* m) { g_current = m; }

void Machine::SetProgramPath(const char* path) {
  // The last byte is not written, so it must already be zero for a path that fills the buffer.
  std::strncpy(program_path_, path, sizeof program_path_ - 1);
}

void Machine::SetCommandTail(const char* tail) {
  std::strncpy(command_tail_, tail, sizeof command_tail_ - 1);
}

void Machine::SetTimeOfDay(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
  time_of_day_[0] = hour;
  time_of_day_[1] = minute;
  time_of_day_[2] = second;
  time_of_day_[3] = hundredths;
}

void Machine::GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  int64_t total;  // hundredths of a second since midnight
  if (real_time_of_day_) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    total = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100LL + ts.tv_nsec / 10'000'000;
  } else {
    // The set time plus the virtual time run so far: 23:59:59.50 and 600 ms give 8640010
    // hundredths, which the remainder below wraps to 00:00:00.10.
    total = ((time_of_day_[0] * 60 + time_of_day_[1]) * 60 + time_of_day_[2]) * 100LL + time_of_day_[3] +
            now_ / (kUnitsPerMs * 10);
  }
  total %= 24LL * 3600 * 100;
  hundredths = static_cast<uint8_t>(total % 100);
  second = static_cast<uint8_t>(total / 100 % 60);
  minute = static_cast<uint8_t>(total / 6000 % 60);
  hour = static_cast<uint8_t>(total / 360000);
}

void Machine::PressBreak() {
  // The break is flagged apart from its key word, which is lost when the buffer is full.
  break_pending_ = true;
  keyboard_.Push(kKeyCtrlBreak);
}

void Machine::AdvanceTo(Units t) {
  if (t <= now_) return;
  backend_.Advance(*this, t);
  // A backend that stops short of t does not hold the clock back; one that throws leaves it where
  // it got to.
  if (now_ < t) now_ = t;
}

int64_t Machine::NextTickSample() const {
  // Each tick's sample is worked out from the whole tick count, so the rounding down never adds
  // up. The product is taken in 128 bits to keep a long run from overflowing.
  const __int128 k = ticks_done_ + 1;
  return static_cast<int64_t>(k * kTickSamplesNum / kTickSamplesDen);
}

void Machine::RenderAudio(int16_t* out, int count) {
  while (count > 0) {
    const int64_t tick_at = NextTickSample();
    // A due tick runs before the sample at its position and uses up none of count. With 1000
    // samples rendered, a tick at 1300 and 500 wanted, 300 are made, the tick runs, and the rest
    // follow.
    if (tick_at <= samples_rendered_) {
      // Counted even without a handler, so one installed later does not get the missed ticks in a
      // burst.
      ++ticks_done_;
      if (tick_vector_) RunTick();
      continue;
    }
    const int n = static_cast<int>(tick_at - samples_rendered_ < count ? tick_at - samples_rendered_ : count);
    if (card_) {
      card_->Chip().Generate(out, n);
    } else if (out) {
      std::memset(out, 0, sizeof(int16_t) * n);
    }
    if (out) out += n;
    samples_rendered_ += n;
    count -= n;
  }
}

void Machine::RunAudioTo(int64_t end_sample) {
  int16_t block[1024];
  while (samples_rendered_ < end_sample) {
    const int n = static_cast<int>(end_sample - samples_rendered_ < 1024 ? end_sample - samples_rendered_ : 1024);
    RenderAudio(block, n);
    backend_.AudioOut(*this, block, n);
  }
}

uint8_t Machine::ReadInputStatus() {
  // A first read at a moment returns at once. A repeat with the same value moves time to the end
  // of the retrace, or from outside it to the next frame's start, and the second pass returns the
  // changed bit. A loop waiting on the bit thus ends without real waiting.
  for (int pass = 0; pass < 2; ++pass) {
    const Units phase = now_ % kUnitsPerFrame;
    const uint8_t value = phase < kUnitsRetrace ? 0x09 : 0x00;
    if (last_status_time_ != now_ || value != last_status_) {
      last_status_time_ = now_;
      last_status_ = value;
      return value;
    }
    // The same value again at the same moment: the caller spins on the bit,
    // so time runs on to its next change.
    AdvanceTo(now_ - phase + (value ? kUnitsRetrace : kUnitsPerFrame));
  }
  return last_status_;
}

bool Machine::InTick() const { return t_tick_of == this; }

void Machine::RunTick() {
  // Marked for the length of the handler, however it ends.
  struct Mark {
    // Initialised before the constructor's body runs, so it holds the mark from before this tick.
    const Machine* outer = t_tick_of;
    explicit Mark(const Machine* m) { t_tick_of = m; }
    ~Mark() { t_tick_of = outer; }
  } mark(this);
  tick_vector_();
}

void Machine::CardAccessBegin() {
  // A tick runs inside RenderAudio, so catching up here would render again in the middle of a
  // block. CardAccessEnd makes the same test, which keeps lock and unlock paired.
  if (InTick()) return;
  // Sound up to now is made with the old register values before the access can change them.
  if (backend_.AudioInline()) RunAudioTo(SamplesBefore(now_));
  backend_.LockAudio();
}

void Machine::CardAccessEnd() {
  if (!InTick()) backend_.UnlockAudio();
}

void Machine::DisableInterrupts() {
  // Sections nest: only the outermost takes the lock, and only the matching last enable gives it
  // back.
  if (interrupts_off_++ == 0) backend_.LockAudio();
}

void Machine::EnableInterrupts() {
  if (interrupts_off_ > 0 && --interrupts_off_ == 0) backend_.UnlockAudio();
}

void Machine::EndDisabledSection() {
  if (interrupts_off_ == 0) return;
  // Drops all the nested levels at once, since the lock was taken just once.
  interrupts_off_ = 0;
  backend_.UnlockAudio();
}

uint8_t Machine::PortIn(uint16_t port) {
  // Tested ahead of the VGA's own ports, because this read depends on the clock and may move it.
  if (port == 0x3DA) return ReadInputStatus();
  if (vga_.Decodes(port)) return vga_.PortIn(port);
  if (card_ && card_->Decodes(port)) {
    CardAccessBegin();
    const uint8_t v = card_->PortIn(port);
    CardAccessEnd();
    return v;
  }
  return 0xFF;
}

void Machine::PortOut(uint16_t port, uint8_t value) {
  if (vga_.Decodes(port)) {
    vga_.PortOut(port, value);
    return;
  }
  if (card_ && card_->Decodes(port)) {
    CardAccessBegin();
    if (port == card_->Base()) {
      // Kept so that the data write that follows can be reported with its register number.
      card_index_ = value;
    } else {
      backend_.ChipWrite(*this, samples_rendered_, card_index_, value);
    }
    card_->PortOut(port, value);
    CardAccessEnd();
  }
}

void Machine::SetVideoMode(uint8_t mode) {
  vga_.SetMode(mode);
  // Read back from the VGA, so the BIOS data shows the mode it is really in.
  bios_data_[0x49] = static_cast<uint8_t>(vga_.Mode());
  backend_.TextChanged(*this);
}

uint8_t* Machine::Allocate(uint32_t bytes) {
  if (heap_used_ + bytes > heap_bytes_) return nullptr;
  // The size is stored in front of the block for Release to find. A request for 100 bytes takes
  // 104 from malloc but counts 100 against the heap.
  auto* block = static_cast<uint8_t*>(std::malloc(bytes + sizeof(uint32_t)));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  heap_used_ += bytes;
  return block + sizeof(uint32_t);
}

void Machine::Release(uint8_t* block) {
  if (!block) return;
  uint32_t bytes;
  // Works only on a pointer that Allocate returned, as the size is read from just before it.
  std::memcpy(&bytes, block - sizeof(uint32_t), sizeof bytes);
  heap_used_ -= bytes;
  std::free(block - sizeof(uint32_t));
}

// ---------------------------------------------------------------------------

static Machine& M() { return *Machine::Current(); }

uint8_t PortIn(uint16_t port) { return M().PortIn(port); }
void PortOut(uint16_t port, uint8_t value) { M().PortOut(port, value); }
uint8_t* GraphicsMemory() { return M().Video().Graphics(); }
void PutTextScreen(const uint8_t* cells, size_t bytes) {
  Machine& m = M();
  // Excess input is cut off; a shorter one leaves the remaining cells as they were.
  std::memcpy(m.Video().Text(), cells, bytes < Vga::kTextBytes ? bytes : Vga::kTextBytes);
  m.Host().TextChanged(m);
}
const uint8_t* BiosDataArea() { return M().BiosData(); }

void BiosSetVideoMode(uint8_t mode) { M().SetVideoMode(mode); }
uint8_t BiosVideoMode() { return static_cast<uint8_t>(M().Video().Mode()); }

void BiosReadCursor(uint8_t /*page*/, uint8_t& row, uint8_t& column, uint8_t& start_line, uint8_t& end_line) {
  Vga& v = M().Video();
  row = v.cursor_row;
  column = v.cursor_column;
  start_line = v.cursor_start_line;
  end_line = v.cursor_end_line;
}

void BiosSetCursorShape(uint8_t start_line, uint8_t end_line) {
  Vga& v = M().Video();
  v.cursor_start_line = start_line;
  v.cursor_end_line = end_line;
  M().Host().TextChanged(M());
}

void BiosSetCursorPosition(uint8_t /*page*/, uint8_t row, uint8_t column) {
  Vga& v = M().Video();
  v.cursor_row = row;
  v.cursor_column = column;
  M().Host().TextChanged(M());
}

bool BiosKeyAvailable() { return M().Keys().Available(); }

uint16_t BiosReadKey() {
  Machine& m = M();
  // Waiting for a key: time runs on a frame at a time until one comes.
  while (!m.Keys().Available()) m.AdvanceTo(FrameStart(m.Now() / kUnitsPerFrame + 1));
  // The key may have been put in by the backend during the advance; the loop guarantees that Pop
  // finds one.
  return m.Keys().Pop();
}

const char* ProgramPath() { return M().ProgramPath(); }
const char* CommandTail() { return M().CommandTail(); }

void GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  M().GetTimeOfDay(hour, minute, second, hundredths);
}

InterruptHandler GetIntVec(uint8_t number) { return number == 0x1C ? M().TickVector() : nullptr; }

void SetIntVec(uint8_t number, InterruptHandler handler) {
  if (number != 0x1C) return;
  Machine& m = M();
  // The tick may run on an audio thread, so the handler is changed under the lock.
  m.Host().LockAudio();
  m.SetTickVector(handler);
  m.Host().UnlockAudio();
}

void Halt(uint8_t status) { throw ProgramExit{status}; }

void WriteStandardOutput(const char* text, size_t n) {
  // DOS writes its standard output to the screen through the BIOS teletype.
  // The backend hears of it first, while the screen still shows the text
  // that the report follows.
  M().Host().StandardOutput(M(), text, n);
  ConsoleTeletype(text, n);
}

uint8_t* AllocateBlock(uint32_t bytes) { return M().Allocate(bytes); }
void ReleaseBlock(uint8_t* block) { M().Release(block); }

// Widened before multiplying, so a long wait does not overflow 32 bits.
void WaitMs(uint32_t ms) { M().AdvanceBy(static_cast<Units>(ms) * kUnitsPerMs); }

void DisableInterrupts() { M().DisableInterrupts(); }
void EnableInterrupts() { M().EnableInterrupts(); }

}  // namespace pc
