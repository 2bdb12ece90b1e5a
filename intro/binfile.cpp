/*
 * Reads a binary file through the buffer held in BinFile: opening and seeking empty it, and
 * reading refills it once next reaches end. Failures end in a run-time error, so callers get no
 * status to check.
 */
#include "intro/binfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/doserror.h"
#include "pc/run.h"

namespace {

[[noreturn]] void FailFromErrno() { pc::RunError(pc::DosErrorFromErrno(errno, false)); }

}  // namespace

void OpenForReading(BinFile& f, const char* name) {
  f.next = f.end = 0;
  f.fd = open(name, O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) FailFromErrno();
  struct stat st{};
  if (fstat(f.fd, &st) != 0) FailFromErrno();
  // POSIX lets a directory be opened read-only, so it must be refused here.
  if (S_ISDIR(st.st_mode)) {
    close(f.fd);
    f.fd = -1;
    pc::RunError(pc::kDosAccessDenied);
  }
}

int32_t FileSize(BinFile& f) {
  struct stat st{};
  if (fstat(f.fd, &st) != 0) FailFromErrno();
  return static_cast<int32_t>(st.st_size);
}

void Seek(BinFile& f, int32_t position) {
  // Buffered bytes belong to the old position; kept, they would be returned first.
  f.next = f.end = 0;
  if (lseek(f.fd, static_cast<off_t>(static_cast<uint32_t>(position)), SEEK_SET) < 0) FailFromErrno();
}

void ReadBytes(BinFile& f, uint8_t* out, uint16_t count) {
  for (uint16_t done = 0; done < count;) {
    if (f.next == f.end) {
      const ssize_t n = read(f.fd, f.buffer, sizeof f.buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        FailFromErrno();
      }
      // End of file before count bytes is an error, never a short read.
      if (n == 0) pc::RunError(pc::kDosDiskReadError);
      f.next = 0;
      f.end = static_cast<uint16_t>(n);
    }
    const uint16_t available = static_cast<uint16_t>(f.end - f.next);
    // With 4 bytes buffered and 10 wanted, this takes 4, then 6 after a large enough refill.
    const uint16_t take = static_cast<uint16_t>(count - done < available ? count - done : available);
    std::memcpy(out + done, f.buffer + f.next, take);
    f.next = static_cast<uint16_t>(f.next + take);
    done = static_cast<uint16_t>(done + take);
  }
}

void CloseFile(BinFile& f) {
  if (close(f.fd) != 0) FailFromErrno();
  f.fd = -1;
}
