#include "pc/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/console.h"
#include "pc/doserror.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace pc {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr size_t kAppendSearchBytes = 128;

// The break key is acted on between the pieces of a long copy and in a call
// that it interrupted (an open or a read that waits for a writer), as the
// console acts on it at its next write: "^C" and status 255.
void BreakPoint() {
  Machine* m = Machine::Current();
  if (!m) return;
  m->Host().PollInput(*m);
  CheckBreak();
}

// A call that a signal interrupted is made again, unless it was the break.
bool Interrupted(ssize_t result) {
  if (result >= 0 || errno != EINTR) return false;
  BreakPoint();
  return true;
}

[[noreturn]] void FailReading() { RunError(DosErrorFromErrno(errno, false)); }
[[noreturn]] void FailWriting() { RunError(DosErrorFromErrno(errno, true)); }

// The name as a zero-terminated path; false when the system cannot hold it.
bool ToPath(const char* name, size_t length, char (&path)[kMaxPathBytes]) {
  if (length >= kMaxPathBytes) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (std::memchr(name, 0, length)) {
    errno = ENOENT;
    return false;
  }
  std::memcpy(path, name, length);
  path[length] = 0;
  return true;
}

void Opened(TextFile& f, int fd, FileMode mode) {
  f.fd = fd;
  f.mode = mode;
  f.physical_end = false;
  f.skip_lf = false;
  f.start = 0;
  f.end = 0;
}

int OpenForWriting(const char* name, size_t length, int flags) {
  char path[kMaxPathBytes];
  if (!ToPath(name, length, path)) FailWriting();
  BreakPoint();  // a break that came just before must not wait with the open
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, 0666);
  } while (Interrupted(fd));
  // Creating a file in a directory that is not there: DOS says "path not found".
  if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) RunError(kDosPathNotFound);
  if (fd < 0) FailWriting();
  return fd;
}

// The next bytes of the file as they are, Ctrl-Z and all.
void ReadRaw(TextFile& f) {
  if (f.physical_end) return;
  BreakPoint();
  ssize_t n;
  do {
    n = read(f.fd, f.buffer, TextFile::kBufferBytes);
  } while (Interrupted(n));
  if (n < 0) FailReading();
  f.start = 0;
  f.end = static_cast<size_t>(n);
  f.physical_end = n == 0;
}

void Fill(TextFile& f) {
  if (f.physical_end) return;
  ReadRaw(f);
  // The text ends in front of a Ctrl-Z: nothing behind it is ever read.
  if (const void* z = std::memchr(f.buffer, kCtrlZ, f.end)) {
    f.end = static_cast<size_t>(static_cast<const uint8_t*>(z) - f.buffer);
    f.physical_end = true;
  }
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
  using Bytes32 = uint8_t __attribute__((vector_size(32)));
  size_t i = 0;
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
  iovec parts[2] = {{f.buffer, f.end}, {const_cast<char*>(text), length}};
  int first = 0;
  while (first < 2) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    const ssize_t n = writev(f.fd, parts + first, 2 - first);
    if (Interrupted(n)) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      f.end = 0;
      FailWriting();
    }
    for (size_t done = static_cast<size_t>(n); done > 0;) {
      const size_t k = done < parts[first].iov_len ? done : parts[first].iov_len;
      parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + k;
      parts[first].iov_len -= k;
      done -= k;
      if (parts[first].iov_len == 0) ++first;
    }
  }
  f.end = 0;
}

// Cuts the file at the first Ctrl-Z of its last 128 bytes.
void CutAtCtrlZ(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) FailReading();
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
  const off_t from = st.st_size > static_cast<off_t>(kAppendSearchBytes) ? st.st_size - kAppendSearchBytes : 0;
  uint8_t tail[kAppendSearchBytes];
  ssize_t n;
  do {
    n = pread(fd, tail, sizeof tail, from);
  } while (Interrupted(n));
  if (n < 0) FailReading();
  const void* z = std::memchr(tail, kCtrlZ, static_cast<size_t>(n));
  if (z && ftruncate(fd, from + (static_cast<const uint8_t*>(z) - tail)) != 0) FailWriting();
}

}  // namespace

bool TryReset(TextFile& f, const char* name, size_t length) {
  if (length == 0) {
    Opened(f, STDIN_FILENO, FileMode::kInput);
    if (Machine* m = Machine::Current()) m->Host().StandardInputOpened(*m);
    return true;
  }
  char path[kMaxPathBytes];
  if (!ToPath(name, length, path)) return false;
  BreakPoint();  // a break that came just before must not wait with the open
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (Interrupted(fd));
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  Opened(f, fd, FileMode::kInput);
  return true;
}

void Rewrite(TextFile& f, const char* name, size_t length) {
  Opened(f, OpenForWriting(name, length, O_WRONLY | O_CREAT | O_TRUNC), FileMode::kOutput);
}

void Append(TextFile& f, const char* name, size_t length) {
  const int fd = OpenForWriting(name, length, O_RDWR);
  Opened(f, fd, FileMode::kOutput);
  CutAtCtrlZ(fd);
  if (lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE) FailWriting();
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
  if (fd != STDIN_FILENO && close(fd) != 0 && errno != EINTR) FailWriting();
}

void Flush(TextFile& f) {
  if (f.mode != FileMode::kOutput) RunError(kDosFileNotOpenForOutput);
  WriteOut(f);
}

void Discard(TextFile& f) {
  if (f.mode != FileMode::kClosed && f.fd != STDIN_FILENO) close(f.fd);
  f.mode = FileMode::kClosed;
  f.fd = -1;
}

bool SameFile(const TextFile& a, const TextFile& b) {
  struct stat sa {}, sb {};
  if (fstat(a.fd, &sa) != 0 || fstat(b.fd, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace pc
