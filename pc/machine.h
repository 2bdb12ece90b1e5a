// The emulated PC that both programs run on natively.
//
// The programs see only the platform's free functions (pc/ports.h,
// pc/video.h, pc/keys.h, pc/memory.h, pc/timer.h, pc/run.h, pc/console.h and
// the files of pc/hostfile.h); natively they act on the current Machine, which
// a backend (headless, terminal, SDL) creates and runs the program on. Every
// blocking call (a spin on the retrace bit, a millisecond wait, waiting for a
// key) advances the machine's virtual time; code between them takes no time.
#pragma once
#if PC_DOS
#error "The emulated PC is no part of a DOS program: include the platform's headers (pc/ports.h ...)."
#endif
#include <cstddef>
#include <cstdint>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/ports.h"
#include "pc/programstate.h"
#include "pc/vga.h"

namespace pc {

class AdlibCard;
class Machine;

// A program's end: thrown by Halt (and by a backend whose window is closed),
// caught by RunProgram, which runs the exit procedures and returns the
// status. The one other exception in the program's flow is a backend's own
// end of the run (the headless frame limit): RunProgram runs the exit
// procedures for it too and passes it on to the backend's caller.
struct ProgramExit {
  uint8_t status;
};

// What a backend does for the machine. The machine calls these from the
// program's flow; the default implementations suit a machine nobody watches.
class Backend {
 public:
  virtual ~Backend() = default;
  // Virtual time moves from m.Now() to `to`. The backend shows every display
  // frame whose moment it passes, takes input and paces against the wall
  // clock as it likes, then calls m.SetNow(to). It must call
  // m.RunAudioTo(...) when the machine renders its audio inline.
  virtual void Advance(Machine& m, Units to);
  // The console or the BIOS changed the text screen or its cursor.
  virtual void TextChanged(Machine&) {}
  // Text written to the console at the cursor (before wrap and scroll), and
  // line ends ('\n' alone). For a backend that mirrors the console as text.
  virtual void ConsoleText(Machine&, const char* /*text*/, size_t /*n*/) {}
  // The program opened the standard input to read it.
  virtual void StandardInputOpened(Machine&) {}
  // Between blocking calls: a long operation (a file copy) or a call that a
  // signal interrupted lets the backend take note of input now, the break key.
  virtual void PollInput(Machine&) {}
  // Bytes written to DOS standard output (run-time error reports), told
  // before the teletype puts them on the screen.
  virtual void StandardOutput(Machine&, const char* /*text*/, size_t /*n*/) {}
  // The audio lock: the tick handler and the chip run under it.
  virtual void LockAudio() {}
  virtual void UnlockAudio() {}
  // True when audio (chip samples and timer ticks) is rendered by the
  // foreground as virtual time advances; false when an audio device's
  // callback renders it.
  virtual bool AudioInline() const { return true; }
  // One generated block of chip samples (inline audio only).
  virtual void AudioOut(Machine&, const int16_t* /*samples*/, int /*count*/) {}
  // A write to the FM chip, at the index of the next output sample.
  virtual void ChipWrite(Machine&, int64_t /*sample*/, uint8_t /*reg*/, uint8_t /*value*/) {}
};

class Machine {
 public:
  static constexpr size_t kCommandTailBytes = 4096;  // the terminating zero included

  explicit Machine(Backend& backend);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- configuration, set by the backend before the program runs ---
  void SetProgramPath(const char* path);
  void SetCommandTail(const char* tail);
  void SetTimeOfDay(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);
  void UseRealTimeOfDay(bool real) { real_time_of_day_ = real; }
  void AttachCard(AdlibCard* card) { card_ = card; }  // nullptr: no FM card

  // --- state ---
  Units Now() const { return now_; }
  void SetNow(Units t) { now_ = t; }
  Vga& Video() { return vga_; }
  Keyboard& Keys() { return keyboard_; }
  AdlibCard* Card() { return card_; }
  Backend& Host() { return backend_; }
  ConsoleState& Console() { return console_; }
  RunState& ProgramRun() { return run_; }
  uint8_t* BiosData() { return bios_data_; }
  const char* ProgramPath() const { return program_path_; }
  const char* CommandTail() const { return command_tail_; }

  // Ctrl-Break: noted when it comes (signal, window key, render script);
  // the console acts on it at its next screen write or key read.
  void PressBreak();
  bool BreakPending() const { return break_pending_; }
  void ClearBreak() { break_pending_ = false; }

  // --- time ---
  void AdvanceTo(Units t);  // through the backend
  void AdvanceBy(Units dt) { AdvanceTo(now_ + dt); }

  // --- audio: chip samples and the timer tick (interrupt 1Ch) ---
  // Renders samples up to (not including) sample `end`, running the tick
  // handler where ticks fall. `out` may be null (nothing kept).
  void RenderAudio(int16_t* out, int count);
  void RunAudioTo(int64_t end_sample);  // inline rendering, through AudioOut
  int64_t SamplesRendered() const { return samples_rendered_; }
  int64_t TicksDone() const { return ticks_done_; }  // timer ticks passed
  InterruptHandler TickVector() const { return tick_vector_; }
  void SetTickVector(InterruptHandler h) { tick_vector_ = h; }

  // --- interrupts: CLI and STI nest; the outermost pair holds the audio lock ---
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsDisabled() const { return interrupts_off_ > 0; }
  // At a program's end: a disabled section it left open is closed and the
  // audio lock given back.
  void EndDisabledSection();

  // --- ports ---
  uint8_t PortIn(uint16_t port);
  void PortOut(uint16_t port, uint8_t value);

  // --- BIOS ---
  void SetVideoMode(uint8_t mode);
  void GetTimeOfDay(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);

  // --- DOS heap ---
  void SetHeapBytes(uint32_t bytes) { heap_bytes_ = bytes; }
  uint8_t* Allocate(uint32_t bytes);
  void Release(uint8_t* block);

  // The machine programs run on; set while a backend runs a program.
  static Machine* Current();
  static void SetCurrent(Machine* m);

 private:
  uint8_t ReadInputStatus();
  int64_t NextTickSample() const;
  void RunTick();
  void CardAccessBegin();
  void CardAccessEnd();
  // True on the thread that runs this machine's tick handler, while it runs:
  // its port accesses are already under the audio lock and inside the render.
  bool InTick() const;

  Backend& backend_;
  Units now_ = 0;
  Vga vga_;
  Keyboard keyboard_;
  AdlibCard* card_ = nullptr;
  uint8_t bios_data_[256] = {};
  char program_path_[4096] = {};
  char command_tail_[kCommandTailBytes] = {};
  uint8_t time_of_day_[4] = {12, 0, 0, 0};
  bool real_time_of_day_ = false;
  bool break_pending_ = false;
  // Input status polling: a read that repeats the last value at the same
  // virtual time is a spin, which runs on until the retrace bit changes.
  Units last_status_time_ = -1;
  uint8_t last_status_ = 0xFF;
  // Audio.
  int64_t samples_rendered_ = 0;
  int64_t ticks_done_ = 0;
  InterruptHandler tick_vector_ = nullptr;
  int interrupts_off_ = 0;  // CLI nesting
  uint8_t card_index_ = 0;
  // Heap: what DOS leaves a small program in conventional memory.
  uint32_t heap_bytes_ = 512 * 1024;
  uint32_t heap_used_ = 0;
  // The program's console and its run (exit procedures, run-time error).
  ConsoleState console_;
  RunState run_;
};

// Runs entry() on m from a fresh console start; returns the exit status.
// Every way out runs the exit procedures, writes a recorded run-time error's
// report and ends a disabled section left open (the audio lock is free
// again). A backend's own end (any exception other than a program exit) is
// passed on to the caller after that.
uint8_t RunProgram(Machine& m, void (*entry)());

// A backend's Advance with inline audio, in display frames: virtual time
// runs on to `to` through every frame's start and moment on the way (a start
// first where both fall together), the sound made up to each. At a start
// begins(k) is called with `frames_begun` already past k; at a moment
// shown(k) with `frames_shown` still at k, then counted. False as soon as
// shown returns false (the run is to stop there); true at `to`.
template <typename Begins, typename Shown>
bool AdvanceThroughFrames(Machine& m, Units to, int64_t& frames_begun, int64_t& frames_shown, Begins&& begins,
                          Shown&& shown) {
  for (;;) {
    const Units next_start = FrameStart(frames_begun);
    const Units next_moment = FrameMoment(frames_shown);
    Units event = to;
    if (next_start < event) event = next_start;
    if (next_moment < event) event = next_moment;
    m.RunAudioTo(SamplesBefore(event));
    m.SetNow(event);
    if (event == next_start) begins(frames_begun++);
    if (event == next_moment) {
      const bool go_on = shown(frames_shown);
      ++frames_shown;
      if (!go_on) return false;
    }
    if (event == to) return true;
  }
}

}  // namespace pc
