#include "pc/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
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
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, 0666);
  } while (Interrupted(fd));
  // Creating a file in a directory that is not there: DOS says "path not found".
  if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) RunError(kDosPathNotFound);
  if (fd < 0) FailWriting();
  return fd;
}

void Fill(TextFile& f) {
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

void WriteOut(TextFile& f) {
  size_t done = 0;
  while (done < f.end) {
    const ssize_t n = write(f.fd, f.buffer + done, f.end - done);
    if (Interrupted(n)) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      f.end = 0;
      FailWriting();
    }
    done += static_cast<size_t>(n);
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
    if (f.end == TextFile::kBufferBytes) WriteOut(f);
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
