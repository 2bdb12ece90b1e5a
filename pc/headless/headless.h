// The headless machine: virtual time runs instantly and deterministically.
// Display frames are handed to an observer at their moments, scripted keys
// enter the keyboard buffer as their frames begin, audio is rendered inline.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/adlibcard.h"
#include "pc/machine.h"

namespace pc {

// Thrown out of the program's flow when the frame limit is reached. It is no
// ProgramExit: the program's own ending after the frame does not run, but its
// exit procedures do (RunProgram runs them, then passes this on to its
// caller). An exit procedure that waits past the limit is cut off in turn.
struct HeadlessFrameLimit {};

class HeadlessBackend : public Backend {
 public:
  // A key, or the break key, put into the buffer as display frame `frame` begins.
  struct ScriptedKey {
    int64_t frame;
    uint16_t key_word;
    bool is_break;
  };

  void ScriptKey(int64_t frame, uint16_t key_word) { keys_.push_back({frame, key_word, false}); }
  void ScriptBreak(int64_t frame) { keys_.push_back({frame, 0, true}); }
  void SetMaxFrames(int64_t n) { max_frames_ = n; }
  // Called at every display frame's moment with the frame's number.
  void OnFrame(std::function<void(Machine&, int64_t)> f) { on_frame_ = std::move(f); }
  void OnAudio(std::function<void(const int16_t*, int)> f) { on_audio_ = std::move(f); }
  void OnChipWrite(std::function<void(int64_t, uint8_t, uint8_t)> f) { on_chip_write_ = std::move(f); }
  void OnConsoleText(std::function<void(const char*, size_t)> f) { on_console_ = std::move(f); }
  void OnStandardOutput(std::function<void(const char*, size_t)> f) { on_stdout_ = std::move(f); }

  int64_t FramesShown() const { return frames_shown_; }

  // Puts the keys of frame 0 into the buffer; call before running the program.
  void Begin(Machine& m);

  void Advance(Machine& m, Units to) override;
  void ConsoleText(Machine&, const char* text, size_t n) override {
    if (on_console_) on_console_(text, n);
  }
  void StandardOutput(Machine&, const char* text, size_t n) override {
    if (on_stdout_) on_stdout_(text, n);
  }
  void AudioOut(Machine&, const int16_t* samples, int count) override {
    if (on_audio_) on_audio_(samples, count);
  }
  void ChipWrite(Machine&, int64_t sample, uint8_t reg, uint8_t value) override {
    if (on_chip_write_) on_chip_write_(sample, reg, value);
  }

 private:
  void FrameBegins(Machine& m, int64_t frame);

  std::vector<ScriptedKey> keys_;
  int64_t max_frames_ = -1;
  int64_t frames_shown_ = 0;      // frames whose moment has passed
  int64_t frames_begun_ = 0;      // frames whose start has passed
  std::function<void(Machine&, int64_t)> on_frame_;
  std::function<void(const int16_t*, int)> on_audio_;
  std::function<void(int64_t, uint8_t, uint8_t)> on_chip_write_;
  std::function<void(const char*, size_t)> on_console_;
  std::function<void(const char*, size_t)> on_stdout_;
};

// A headless run of a program: a machine on a headless backend (its own, or
// one that watches more), with an AdLib card if asked for. Set it up through
// machine() and backend(), then Run.
class HeadlessRun {
 public:
  static constexpr int kCutOff = -1;  // Run's status when the frame limit ended the run

  HeadlessRun() : own_(std::make_unique<HeadlessBackend>()), backend_(*own_), machine_(backend_) {}
  explicit HeadlessRun(HeadlessBackend& backend) : backend_(backend), machine_(backend_) {}
  ~HeadlessRun() {
    if (Machine::Current() == &machine_) Machine::SetCurrent(nullptr);
  }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;

  Machine& machine() { return machine_; }
  HeadlessBackend& backend() { return backend_; }
  // An AdLib-compatible card at `base` (388h, where the programs look first).
  void AttachCard(uint16_t base = 0x388) {
    card_ = std::make_unique<AdlibCard>(base);
    machine_.AttachCard(card_.get());
  }

  // Puts frame 0's keys in and runs entry() to its end: its exit status, or
  // kCutOff when the backend's frame limit ended the run. The machine stays
  // as the run left it, for a look at its screen, keys and time.
  int Run(void (*entry)()) {
    backend_.Begin(machine_);
    try {
      return RunProgram(machine_, entry);
    } catch (const HeadlessFrameLimit&) {
      return kCutOff;
    }
  }

 private:
  std::unique_ptr<HeadlessBackend> own_;
  HeadlessBackend& backend_;
  Machine machine_;
  std::unique_ptr<AdlibCard> card_;
};

}  // namespace pc
