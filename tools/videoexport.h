// The intro as a video file: display frames and the chip's sound from a
// headless run, encoded with FFmpeg's libraries. The container follows the
// file's extension: H.264 and AAC in .mp4, VP9 and Opus in .webm.
//
// Pictures are drawn as the window draws them (pc/frame.h) and scaled to the
// video's size with the same sharp scaler, letterboxed to 4:3 when the size
// is not 4:3. At the display's own rate frame k starts at k / 70.086 s,
// exactly, so its middle is the moment the machine shows it; at another
// rate every video frame takes the display frame that is on the screen at
// its start (picked, never blended). The sound is resampled from the chip's
// rate (3,579,545 / 72 Hz) to 48 kHz on the same clock, and ends with the
// pictures.
//
// The file is written under a hidden name beside the final one
// (".NAME.part-XXXXXX", NAME cut to fit) and renamed when it is complete:
// an export that fails or is interrupted leaves nothing under the final
// name, and the signals of tools/signalcleanup.h remove the hidden file
// before they end the process. A name that is a symlink is written
// through, as every other output; an existing file that cannot be written
// is refused, and one that is replaced keeps its permissions.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/vga.h"

namespace video {

struct ExportOptions {
  std::string path;
  int width = 1440;
  int height = 1080;
  int fps = 0;                   // 0: the display's own 70.086 frames a second
  bool progress = false;         // a progress line on stderr
  int64_t expected_frames = -1;  // display frames the run will show, when known
};

// True for a name ending in .mp4 or .webm (any case); false with the reason.
bool KnownContainer(const std::string& path, std::string& error);

// "WxH" with even sizes in a sensible range; false with the reason.
bool ParseSize(const std::string& text, int& width, int& height, std::string& error);

// How many video frames cover display frames 0 .. display_frames - 1 at
// `fps` (0: the display's rate, one for one).
int64_t VideoFramesFor(int64_t display_frames, int fps);

// The display frame on the screen when video frame `index` starts.
int64_t DisplayFrameAt(int64_t index, int fps);

// After a program's own end (status 0) the final screen stays on for a few
// seconds, as the window keeps it, so the closing lines can be read; a run
// cut at a frame limit ends there. The end never passes `max_frames` (when
// not negative).
constexpr int64_t kEndScreenFrames = 350;  // 5 s
int64_t VideoEndFrame(int64_t frames_shown, bool ended_normally, int64_t max_frames);

class VideoExport {
 public:
  VideoExport();
  ~VideoExport();  // an export that was not finished is removed
  VideoExport(const VideoExport&) = delete;
  VideoExport& operator=(const VideoExport&) = delete;

  // Checks the name, opens the encoders and the temporary file. `glyphs`
  // is the 8x16 text-mode font.
  bool Open(const ExportOptions& options, const uint8_t (*glyphs)[16]);
  // Display frame `frame` (frames arrive in order from 0).
  bool Frame(const pc::Vga& vga, int64_t frame);
  // The chip's samples in order from sample 0.
  bool Audio(const int16_t* samples, int count);
  // Ends the video where display frame `end_frame` would start, completes
  // the file and gives it its name.
  bool Finish(int64_t end_frame);
  // Why the last call failed.
  const std::string& Error() const;
  // Ends an unfinished progress line, so that a message starts on a line
  // of its own.
  void EndProgressLine();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video
