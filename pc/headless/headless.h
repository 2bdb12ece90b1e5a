// The headless machine: virtual time runs instantly and deterministically.
// Display frames are handed to an observer at their moments, scripted keys
// enter the keyboard buffer as their frames begin, audio is rendered inline.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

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

}  // namespace pc
