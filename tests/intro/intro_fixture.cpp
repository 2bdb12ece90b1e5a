/*
 * Runs program code on a headless machine and records what it showed and left behind. RunIntro and
 * both forms of RunBody end in Run, which scripts the keys and breaks, hooks the output and fills
 * a RunResult; Bench instead sets up a current machine for calling single routines. PictureFile
 * lays out a picture in memory, and WriteProgramFile puts such bytes behind a short text in a
 * temporary file, whose path can serve as the program of a run.
 */
#include "intro_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "intro/display.h"
#include "intro/intro.h"
#include "pc/adlibcard.h"
#include "pc/console.h"
#include "pc/memory.h"
#include "pc/run.h"
#include "tests/support/files.h"

namespace introtest {

Bench::Bench(const std::string& program) {
  machine.SetProgramPath(program.c_str());
  pc::Machine::SetCurrent(&machine);
  pc::ConsoleStart();
  BackBuffer = pc::AllocateBlock(kScreenBytes);
  std::memset(BackBuffer, 0, kScreenBytes);
}

// The block is released while its machine is still current; the machine member itself is destroyed
// only after this body.
Bench::~Bench() {
  pc::ReleaseBlock(BackBuffer);
  BackBuffer = nullptr;
  pc::Machine::SetCurrent(nullptr);
}

namespace {

RunResult Run(const RunSetup& setup, void (*entry)()) {
  pc::HeadlessRun run;
  pc::HeadlessBackend& backend = run.backend();
  pc::Machine& m = run.machine();
  m.SetProgramPath(setup.program.c_str());
  m.SetHeapBytes(setup.heap_bytes);
  if (setup.card) run.AttachCard();
  RunResult r;
  for (const auto& [frame, key] : setup.keys) backend.ScriptKey(frame, key);
  for (int64_t frame : setup.breaks) backend.ScriptBreak(frame);
  backend.SetMaxFrames(setup.max_frames);
  // The mode is noted before the setup's own hook runs, so a hook that changes it does not alter
  // this frame's entry.
  backend.OnFrame([&](pc::Machine& mm, int64_t n) {
    r.modes.push_back(static_cast<uint8_t>(mm.Video().Mode()));
    if (setup.on_frame) setup.on_frame(mm, n);
  });
  backend.OnConsoleText([&](const char* t, size_t n) { r.output.append(t, n); });
  backend.OnStandardOutput([&](const char* t, size_t n) { r.output.append(t, n); });
  r.status = run.Run(entry);
  r.frames = backend.FramesShown();
  r.keys_left = m.Keys().Count();
  r.end_mode = static_cast<uint8_t>(m.Video().Mode());
  r.text.assign(m.Video().Text(), m.Video().Text() + 4000);
  return r;
}

void (*g_body)() = nullptr;

// The program files written by a test binary, removed when it ends.
struct TemporaryFiles {
  std::vector<std::string> paths;
  ~TemporaryFiles() {
    for (const std::string& p : paths) unlink(p.c_str());
  }
};
TemporaryFiles g_temporary_files;
void RunStoredBody() { g_body(); }

}  // namespace

RunResult RunIntro(const RunSetup& setup) { return Run(setup, BbsIntroMain); }

RunResult RunBody(void (*body)(), const std::string& program) {
  RunSetup setup;
  setup.program = program;
  return RunBody(body, setup);
}

RunResult RunBody(void (*body)(), const RunSetup& setup) {
  g_body = body;
  return Run(setup, RunStoredBody);
}

std::vector<uint8_t> ShippedPicture() {
  std::ifstream f(INTRO_PICTURE_PCX, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

PictureParts StandardPicture() {
  PictureParts p;
  p.header[0] = 10;
  p.header[1] = 5;
  p.header[2] = 1;
  p.header[3] = 8;
  p.header[8] = 319 & 0xFF;
  p.header[9] = 319 >> 8;
  p.header[10] = 199;
  p.header[65] = 1;
  p.header[66] = 320 & 0xFF;
  p.header[67] = 320 >> 8;
  return p;
}

std::vector<uint8_t> PictureFile(const PictureParts& parts) {
  std::vector<uint8_t> file(parts.header, parts.header + 128);
  file.insert(file.end(), parts.data.begin(), parts.data.end());
  // Short data is padded so that the marker lands at byte 12338; with no data the whole file is
  // 128 + 12210 + 1 + 768 = 13107 bytes. Longer data is kept whole and pushes the marker back.
  if (file.size() < 128 + 12210) file.resize(128 + 12210, 0);
  file.push_back(parts.marker);
  file.insert(file.end(), parts.palette, parts.palette + 768);
  return file;
}

std::string WriteProgramFile(const std::vector<uint8_t>& tail) {
  std::string path = testsupport::TempPattern("intro-test");
  const int fd = mkstemp(path.data());
  static constexpr char kStandIn[] = "program image stand-in\n";
  bool ok = write(fd, kStandIn, sizeof kStandIn - 1) == static_cast<ssize_t>(sizeof kStandIn - 1);
  ok = ok && write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size());
  close(fd);
  if (!ok) std::abort();
  g_temporary_files.paths.push_back(path);
  return path;
}

// A line of 320 becomes five runs of 63 (FFh, value) and one of 5 (C5h, value), twelve bytes in
// all; n of zero or less adds nothing.
void AppendRun(std::vector<uint8_t>& data, uint8_t value, int n) {
  while (n > 0) {
    const int k = n < 63 ? n : 63;
    data.push_back(static_cast<uint8_t>(0xC0 | k));
    data.push_back(value);
    n -= k;
  }
}

}  // namespace introtest
