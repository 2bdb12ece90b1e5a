// The system's file calls on a POSIX host, with DOS error numbers.
#include "pc/hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "pc/console.h"
#include "pc/doserror.h"
#include "pc/machine.h"

namespace pc::host {

namespace {

uint16_t ReadError() { return DosErrorFromErrno(errno, false); }
uint16_t WriteError() { return DosErrorFromErrno(errno, true); }

// A call that a signal interrupted is made again, unless it was the break.
bool Interrupted(ssize_t result) {
  if (result >= 0 || errno != EINTR) return false;
  BreakPoint();
  return true;
}

int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, 0666);
  } while (Interrupted(fd));
  return fd;
}

}  // namespace

int StandardInput() { return STDIN_FILENO; }

int OpenStandardInput() {
  if (Machine* m = Machine::Current()) m->Host().StandardInputOpened(*m);
  return STDIN_FILENO;
}

uint16_t OpenForReading(const char* path, int& handle) {
  handle = kNoHandle;
  const int fd = OpenRetrying(path, O_RDONLY);
  if (fd < 0) return ReadError();
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  handle = fd;
  return 0;
}

uint16_t CreateEmpty(const char* path, int& handle) {
  handle = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC);
  // Creating a file in a directory that is not there: DOS says "path not found".
  if (handle < 0) return errno == ENOENT ? kDosPathNotFound : WriteError();
  return 0;
}

uint16_t OpenForUpdate(const char* path, int& handle) {
  handle = OpenRetrying(path, O_RDWR);
  return handle < 0 ? WriteError() : 0;
}

void BreakPoint() {
  Machine* m = Machine::Current();
  if (!m) return;
  m->Host().PollInput(*m);
  CheckBreak();
}

uint16_t Read(int handle, uint8_t* to, size_t n, size_t& got) {
  ssize_t r;
  do {
    r = read(handle, to, n);
  } while (Interrupted(r));
  got = r < 0 ? 0 : static_cast<size_t>(r);
  return r < 0 ? ReadError() : 0;
}

uint16_t Write(int handle, const uint8_t* from, size_t n, const uint8_t* then, size_t more) {
  iovec parts[2] = {{const_cast<uint8_t*>(from), n}, {const_cast<uint8_t*>(then), more}};
  int first = 0;
  while (first < 2) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    const ssize_t r = writev(handle, parts + first, 2 - first);
    if (Interrupted(r)) continue;
    if (r < 0) return WriteError();
    if (r == 0) return kDosDiskWriteError;
    for (size_t done = static_cast<size_t>(r); done > 0;) {
      const size_t k = done < parts[first].iov_len ? done : parts[first].iov_len;
      parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + k;
      parts[first].iov_len -= k;
      done -= k;
      if (parts[first].iov_len == 0) ++first;
    }
  }
  return 0;
}

uint16_t SeekTo(int handle, uint64_t position) {
  return lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0 ? ReadError() : 0;
}

uint16_t SeekToEnd(int handle) {
  // A pipe or a terminal has no end to seek to; writing goes on where it is.
  return lseek(handle, 0, SEEK_END) < 0 && errno != ESPIPE ? WriteError() : 0;
}

uint16_t Size(int handle, uint64_t& bytes) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return ReadError();
  bytes = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  return 0;
}

uint16_t TruncateAt(int handle, uint64_t position) {
  int r;
  do {
    r = ftruncate(handle, static_cast<off_t>(position));
  } while (Interrupted(r));
  return r != 0 ? WriteError() : 0;
}

uint16_t Close(int handle) {
  // A close that a signal interrupts has still let go of the handle.
  return close(handle) != 0 && errno != EINTR ? WriteError() : 0;
}

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace pc::host
