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

// A file made open without the opening calls (by its fields) gets its buffer
// when it first needs one.
void NeedBuffer(TextFile& f) {
  if (!TakeBuffer(f)) RunError(kDosTooManyOpenFiles);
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
  host::BreakPoint();  // a break that came just before must not wait with the open
  if (!TakeBuffer(f)) RunError(kDosTooManyOpenFiles);
  int fd = host::kNoHandle;
  const uint16_t error = open(path, fd);
  if (error != 0) {
    GiveBackBuffer(f);
    RunError(error);
  }
  return fd;
}

// The text ends in front of a Ctrl-Z: nothing behind it is ever read.
void EndAtCtrlZ(TextFile& f) {
  if (const void* z = std::memchr(f.buffer + f.start, kCtrlZ, f.end - f.start)) {
    f.end = static_cast<size_t>(static_cast<const uint8_t*>(z) - f.buffer);
    f.physical_end = true;
  }
}

// The next bytes of the file as they are, Ctrl-Z and all. On DOS the text is
// ended at its Ctrl-Z here already: without vector registers, a search for
// it in every stretch that CopyText copies would be a second pass over the
// text, where one REPNE SCASB over the whole buffer is enough.
void ReadRaw(TextFile& f) {
  if (f.physical_end) return;
  NeedBuffer(f);
  host::BreakPoint();
  size_t n = 0;
  Guard(host::Read(f.fd, f.buffer, TextFile::kBufferBytes, n));
  f.start = 0;
  f.end = n;
  f.physical_end = n == 0;
#if PC_DOS
  EndAtCtrlZ(f);
#endif
}

void Fill(TextFile& f) {
  if (f.physical_end) return;
  ReadRaw(f);
#if !PC_DOS
  EndAtCtrlZ(f);
#endif
}

// The offset of the first byte of p[0, n) that a copy of the text as it
// stands must stop at: a Ctrl-Z, or a CR without an LF right behind it (a CR
// in the last byte too, whose LF the buffer cannot show); n when there is
// none. 64 bytes a step in the compiler's vectors (AVX2 where the processor
// has it), then byte by byte from the step that holds the stop.
#if defined(__x86_64__) && defined(__GNUC__)
#define TEXT_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TEXT_SCAN_CLONES
#endif
TEXT_SCAN_CLONES size_t FirstStop(const uint8_t* p, size_t n) {
#if PC_DOS
  // The 16-bit DOS build has no vector registers; memchr there is the string
  // instructions (REPNE SCASB), from CR to CR. Its buffers hold no Ctrl-Z
  // (ReadRaw ends the text in front of it).
  for (size_t i = 0;;) {
    const void* cr = std::memchr(p + i, kCr, n - i);
    const size_t at = cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - p) : n;
    if (at + 1 >= n || p[at + 1] != kLf) return at;
    i = at + 2;
  }
#else
  size_t i = 0;
  using Bytes32 = uint8_t __attribute__((vector_size(32)));
  for (; i + 65 <= n; i += 64) {
    Bytes32 a, b, a_next, b_next;
    std::memcpy(&a, p + i, 32);
    std::memcpy(&b, p + i + 32, 32);
    std::memcpy(&a_next, p + i + 1, 32);
    std::memcpy(&b_next, p + i + 33, 32);
    const auto stop = ((a == kCr) & ~(a_next == kLf)) | (a == kCtrlZ) | ((b == kCr) & ~(b_next == kLf)) | (b == kCtrlZ);
    uint64_t lanes[4];
    std::memcpy(lanes, &stop, sizeof lanes);
    if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0) break;
  }
  for (; i < n; ++i) {
    if (p[i] == kCtrlZ || (p[i] == kCr && (i + 1 == n || p[i + 1] != kLf))) return i;
  }
  return n;
#endif
}

// Brings the next character into the buffer, past the LF of a CR LF.
void Settle(TextFile& f) {
  if (f.start == f.end) Fill(f);
  if (f.skip_lf && f.start < f.end) {
    f.skip_lf = false;
    if (f.buffer[f.start] == kLf && ++f.start == f.end) Fill(f);
  }
}

// Writes what is buffered, then `length` bytes of `text` behind it, with as
// few calls as the system allows and no copy through the buffer.
void WriteOut(TextFile& f, const char* text = nullptr, size_t length = 0) {
  const size_t buffered = f.end;
  f.end = 0;
  Guard(host::Write(f.fd, f.buffer, buffered, reinterpret_cast<const uint8_t*>(text), length));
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

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this == &other) return *this;
  Discard(*this);
  fd = other.fd;
  mode = other.mode;
  physical_end = other.physical_end;
  skip_lf = other.skip_lf;
  start = other.start;
  end = other.end;
  buffer = other.buffer;
  for (int i = 0; i < kTextBuffers; ++i)
    if (g_buffers.owner[i] == &other) g_buffers.owner[i] = this;
  other.buffer = nullptr;
  other.mode = FileMode::kClosed;
  other.fd = -1;
  return *this;
}

char* LinePieceBuffer() { return g_buffers.line_piece; }

bool TryReset(TextFile& f, const char* name, size_t length) {
  Discard(f);
  if (length == 0) {
    if (!TakeBuffer(f)) return false;
    Opened(f, host::OpenStandardInput(), FileMode::kInput);
    return true;
  }
  char path[kMaxPathBytes];
  if (ToPath(name, length, path) != 0) return false;
  host::BreakPoint();  // a break that came just before must not wait with the open
  if (!TakeBuffer(f)) return false;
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

namespace {

// The first CR in p[0, n), or with lf_ends the first CR or LF; n when none.
size_t LineEndAt(const uint8_t* p, size_t n, bool lf_ends) {
  const void* cr = std::memchr(p, kCr, n);
  size_t at = cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - p) : n;
  if (lf_ends) {
    const void* lf = std::memchr(p, kLf, at);
    if (lf) at = static_cast<size_t>(static_cast<const uint8_t*>(lf) - p);
  }
  return at;
}

bool ReadPiece(TextFile& f, char* out, size_t capacity, size_t& count, bool lf_ends) {
  if (f.mode != FileMode::kInput) RunError(kDosFileNotOpenForInput);
  count = 0;
  for (;;) {
    Settle(f);
    if (f.start == f.end) return true;
    const uint8_t* p = f.buffer + f.start;
    size_t scan = f.end - f.start;
    if (scan > capacity - count) scan = capacity - count;
    const size_t k = LineEndAt(p, scan, lf_ends);
    std::memcpy(out + count, p, k);
    count += k;
    f.start += k;
    if (k < scan) {
      f.skip_lf = p[k] == kCr;  // an LF that ends a line takes no CR with it
      ++f.start;
      return true;
    }
    if (count == capacity) return false;
  }
}

}  // namespace

bool ReadLinePiece(TextFile& f, char* out, size_t capacity, size_t& count) {
  return ReadPiece(f, out, capacity, count, false);
}

bool ReadNameLinePiece(TextFile& f, char* out, size_t capacity, size_t& count) {
#if PC_DOS
  return ReadPiece(f, out, capacity, count, false);
#else
  return ReadPiece(f, out, capacity, count, true);
#endif
}

void CopyText(TextFile& in, TextFile& out) {
  if (in.mode != FileMode::kInput) RunError(kDosFileNotOpenForInput);
  if (out.mode != FileMode::kOutput) RunError(kDosFileNotOpenForOutput);
  bool line_open = false;  // the last bytes written are a line without its end yet
  for (;;) {
    if (in.start == in.end) {
      ReadRaw(in);  // the Ctrl-Z is found by the scan below
      if (in.start == in.end) break;
    }
    if (in.skip_lf) {
      in.skip_lf = false;
      if (in.buffer[in.start] == kLf) {
        ++in.start;
        continue;
      }
    }
    // Text and CR LF line ends go out as they stand, up to the first stop.
    const uint8_t* p = in.buffer + in.start;
    const size_t n = in.end - in.start;
    const size_t k = FirstStop(p, n);
    if (k > 0) {
      WriteText(out, reinterpret_cast<const char*>(p), k);
      line_open = !(k >= 2 && p[k - 2] == kCr && p[k - 1] == kLf);
    }
    in.start += k;
    if (k == n) continue;
    if (p[k] == kCtrlZ) {  // the end of the text: nothing behind it is read
      in.end = in.start;
      in.physical_end = true;
      break;
    }
    // A CR that the buffer shows no LF after: the line end is written whole
    // here, and an LF that opens the next buffer is skipped.
    WriteLineEnd(out);
    line_open = false;
    if (++in.start == in.end) in.skip_lf = true;
  }
  if (line_open) WriteLineEnd(out);
}

void WriteText(TextFile& f, const char* text, size_t length) {
  if (f.mode != FileMode::kOutput) RunError(kDosFileNotOpenForOutput);
  if (length <= TextFile::kBufferBytes - f.end) {
    NeedBuffer(f);
    std::memcpy(f.buffer + f.end, text, length);
    f.end += length;
    return;
  }
  WriteOut(f, text, length);  // more than the buffer holds: both go out now
}

void WriteText(TextFile& f, const char* text) { WriteText(f, text, std::strlen(text)); }

void WriteLineEnd(TextFile& f) { WriteText(f, "\r\n", 2); }

void Close(TextFile& f) {
  if (f.mode == FileMode::kClosed) RunError(kDosFileNotOpen);
  if (f.mode == FileMode::kOutput) WriteOut(f);
  const int fd = f.fd;
  f.mode = FileMode::kClosed;
  f.fd = -1;
  GiveBackBuffer(f);
  if (fd != host::StandardInput()) Guard(host::Close(fd));
}

void Flush(TextFile& f) {
  if (f.mode != FileMode::kOutput) RunError(kDosFileNotOpenForOutput);
  WriteOut(f);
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
