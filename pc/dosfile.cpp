#include "pc/dosfile.h"

#include <cstring>

#include "pc/doserror.h"
#include "pc/hostfile.h"
#include "pc/run.h"

namespace pc {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kAppendSearchBytes = 128;

// The platform's buffers: one per open text file, and the line piece.
struct TextBuffers {
  uint8_t bytes[kTextBuffers][kTextBufferBytes];
  const TextFile* owner[kTextBuffers];
  char line_piece[kLinePieceBytes];
};
TextBuffers g_buffers;

void Guard(uint16_t error) {
  if (error != 0) RunError(error);
}

// Takes a free buffer for f (it keeps the one it has); false when none is free.
bool TakeBuffer(TextFile& f) {
  if (f.buffer) return true;
  for (int i = 0; i < kTextBuffers; ++i) {
    if (!g_buffers.owner[i]) {
      g_buffers.owner[i] = &f;
      f.buffer = g_buffers.bytes[i];
      return true;
    }
  }
  return false;
}

void GiveBackBuffer(TextFile& f) {
  for (int i = 0; i < kTextBuffers; ++i)
    if (g_buffers.owner[i] == &f) g_buffers.owner[i] = nullptr;
  f.buffer = nullptr;
}

// The name as a zero-terminated path; an error number when the system
// cannot hold it (too long: path not found; a NUL inside: file not found).
uint16_t ToPath(const char* name, size_t length, char (&path)[kMaxPathBytes]) {
  if (length >= kMaxPathBytes) return kDosPathNotFound;
  if (std::memchr(name, 0, length)) return kDosFileNotFound;
  std::memcpy(path, name, length);
  path[length] = 0;
  return 0;
}

void Opened(TextFile& f, int fd, FileMode mode) {
  f.fd = fd;
  f.mode = mode;
  f.physical_end = false;
  f.skip_lf = false;
  f.start = 0;
  f.end = 0;
}

// Opens for writing (guarded), with a buffer for the file.
int OpenForWriting(TextFile& f, const char* name, size_t length, uint16_t (*open)(const char*, int&)) {
  Discard(f);
  char path[kMaxPathBytes];
  Guard(ToPath(name, length, path));
  if (!TakeBuffer(f)) RunError(kDosTooManyOpenFiles);
  int fd = host::kNoHandle;
  const uint16_t error = open(path, fd);
  if (error != 0) {
    GiveBackBuffer(f);
    RunError(error);
  }
  return fd;
}

void Fill(TextFile& f) {
  if (f.physical_end) return;
  size_t n = 0;
  Guard(host::Read(f.fd, f.buffer, TextFile::kBufferBytes, n));
  f.start = 0;
  f.end = n;
  f.physical_end = n == 0;
  // The text ends in front of a Ctrl-Z: nothing behind it is ever read.
  if (const void* z = std::memchr(f.buffer, kCtrlZ, f.end)) {
    f.end = static_cast<size_t>(static_cast<const uint8_t*>(z) - f.buffer);
    f.physical_end = true;
  }
}

// Brings the next character into the buffer, past the LF of a CR LF.
void Settle(TextFile& f) {
  if (f.start == f.end) Fill(f);
  if (f.skip_lf && f.start < f.end) {
    f.skip_lf = false;
    if (f.buffer[f.start] == kLf && ++f.start == f.end) Fill(f);
  }
}

void Flush(TextFile& f) {
  const size_t n = f.end;
  f.end = 0;
  Guard(host::Write(f.fd, f.buffer, n));
}

// Cuts the file at the first Ctrl-Z of its last 128 bytes.
void CutAtCtrlZ(int fd) {
  uint64_t size = 0;
  Guard(host::Size(fd, size));
  if (size == 0) return;
  const uint64_t from = size > kAppendSearchBytes ? size - kAppendSearchBytes : 0;
  uint8_t tail[kAppendSearchBytes];
  size_t n = 0;
  Guard(host::SeekTo(fd, from));
  Guard(host::Read(fd, tail, sizeof tail, n));
  if (const void* z = std::memchr(tail, kCtrlZ, n))
    Guard(host::TruncateAt(fd, from + static_cast<uint64_t>(static_cast<const uint8_t*>(z) - tail)));
}

}  // namespace

TextFile::~TextFile() { Discard(*this); }

char* LinePieceBuffer() { return g_buffers.line_piece; }

bool TryReset(TextFile& f, const char* name, size_t length) {
  Discard(f);
  if (length == 0) {
    if (!TakeBuffer(f)) return false;
    Opened(f, host::OpenStandardInput(), FileMode::kInput);
    return true;
  }
  char path[kMaxPathBytes];
  if (ToPath(name, length, path) != 0 || !TakeBuffer(f)) return false;
  int fd = host::kNoHandle;
  if (host::OpenForReading(path, fd) != 0) {
    GiveBackBuffer(f);
    return false;
  }
  Opened(f, fd, FileMode::kInput);
  return true;
}

void Rewrite(TextFile& f, const char* name, size_t length) {
  Opened(f, OpenForWriting(f, name, length, host::CreateEmpty), FileMode::kOutput);
}

void Append(TextFile& f, const char* name, size_t length) {
  const int fd = OpenForWriting(f, name, length, host::OpenForUpdate);
  Opened(f, fd, FileMode::kOutput);
  CutAtCtrlZ(fd);
  Guard(host::SeekToEnd(fd));
}

bool Eof(TextFile& f) {
  if (f.mode != FileMode::kInput) RunError(kDosFileNotOpenForInput);
  Settle(f);
  return f.start == f.end;
}

bool ReadLinePiece(TextFile& f, char* out, size_t capacity, size_t& count) {
  if (f.mode != FileMode::kInput) RunError(kDosFileNotOpenForInput);
  count = 0;
  for (;;) {
    Settle(f);
    if (f.start == f.end) return true;
    const uint8_t* p = f.buffer + f.start;
    size_t scan = f.end - f.start;
    if (scan > capacity - count) scan = capacity - count;
    const void* cr = std::memchr(p, kCr, scan);
    const size_t k = cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - p) : scan;
    std::memcpy(out + count, p, k);
    count += k;
    f.start += k;
    if (cr) {
      ++f.start;
      f.skip_lf = true;
      return true;
    }
    if (count == capacity) return false;
  }
}

void CopyText(TextFile& in, TextFile& out) {
  if (in.mode != FileMode::kInput) RunError(kDosFileNotOpenForInput);
  if (out.mode != FileMode::kOutput) RunError(kDosFileNotOpenForOutput);
  bool line_open = false;  // the last bytes written are a line without its end yet
  for (;;) {
    Settle(in);
    if (in.start == in.end) break;
    // [run, pos) goes out as it stands: text and CR LF line ends.
    const uint8_t* buffer = in.buffer;
    size_t run = in.start, pos = in.start;
    for (;;) {
      const void* cr = std::memchr(buffer + pos, kCr, in.end - pos);
      if (!cr) {
        if (in.end > pos) line_open = true;
        pos = in.end;
        break;
      }
      const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(cr) - buffer);
      if (at + 1 < in.end && buffer[at + 1] == kLf) {
        pos = at + 2;
        line_open = false;
        continue;
      }
      // A CR that the buffer does not show an LF after: the line end is
      // written whole here, and an LF that opens the next buffer is skipped.
      WriteText(out, reinterpret_cast<const char*>(buffer + run), at - run);
      WriteLineEnd(out);
      line_open = false;
      run = pos = at + 1;
      if (pos == in.end) in.skip_lf = true;
    }
    WriteText(out, reinterpret_cast<const char*>(buffer + run), pos - run);
    in.start = in.end;
  }
  if (line_open) WriteLineEnd(out);
}

void WriteText(TextFile& f, const char* text, size_t length) {
  if (f.mode != FileMode::kOutput) RunError(kDosFileNotOpenForOutput);
  while (length > 0) {
    if (f.end == TextFile::kBufferBytes) Flush(f);
    size_t n = TextFile::kBufferBytes - f.end;
    if (n > length) n = length;
    std::memcpy(f.buffer + f.end, text, n);
    f.end += n;
    text += n;
    length -= n;
  }
}

void WriteText(TextFile& f, const char* text) { WriteText(f, text, std::strlen(text)); }

void WriteLineEnd(TextFile& f) { WriteText(f, "\r\n", 2); }

void Close(TextFile& f) {
  if (f.mode == FileMode::kClosed) RunError(kDosFileNotOpen);
  if (f.mode == FileMode::kOutput) Flush(f);
  const int fd = f.fd;
  f.mode = FileMode::kClosed;
  f.fd = -1;
  GiveBackBuffer(f);
  if (fd != host::StandardInput()) Guard(host::Close(fd));
}

void Discard(TextFile& f) {
  if (f.mode != FileMode::kClosed && f.fd != host::StandardInput()) host::Close(f.fd);
  f.mode = FileMode::kClosed;
  f.fd = -1;
  GiveBackBuffer(f);
}

bool SameFile(const TextFile& a, const TextFile& b) {
  return a.mode != FileMode::kClosed && b.mode != FileMode::kClosed && host::SameFile(a.fd, b.fd);
}

}  // namespace pc
