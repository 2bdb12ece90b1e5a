/*
 * Reads a file through a read-ahead buffer kept in BinFile; Guard turns the error code of each
 * host call into a program stop.
 */
#include "pc/binfile.h"

#include <cstring>

#include "pc/doserror.h"
#include "pc/hostfile.h"
#include "pc/run.h"

namespace pc {

namespace {

void Guard(uint16_t error) {
  if (error != 0) RunError(error);
}

}  // namespace

void OpenForReading(BinFile& f, const char* name) {
  f.next = f.end = 0;
  Guard(host::OpenForReading(name, f.fd));
}

int32_t FileSize(BinFile& f) {
  uint64_t size = 0;
  Guard(host::Size(f.fd, size));
  return static_cast<int32_t>(size);
}

void Seek(BinFile& f, int32_t position) {
  // Bytes read ahead belong to the old position and would otherwise be returned next.
  f.next = f.end = 0;
  Guard(host::SeekTo(f.fd, static_cast<uint32_t>(position)));
}

void ReadBytes(BinFile& f, uint8_t* out, uint16_t count) {
  // A count of 600 on an empty buffer, with full reads, copies 512 bytes, refills and copies 88.
  for (uint16_t done = 0; done < count;) {
    if (f.next == f.end) {
      size_t n = 0;
      Guard(host::Read(f.fd, f.buffer, sizeof f.buffer, n));
      if (n == 0) RunError(kDosDiskReadError);
      f.next = 0;
      f.end = static_cast<uint16_t>(n);
    }
    const uint16_t available = static_cast<uint16_t>(f.end - f.next);
    const uint16_t take = static_cast<uint16_t>(count - done < available ? count - done : available);
    std::memcpy(out + done, f.buffer + f.next, take);
    f.next = static_cast<uint16_t>(f.next + take);
    done = static_cast<uint16_t>(done + take);
  }
}

void CloseFile(BinFile& f) {
  const int fd = f.fd;
  // Cleared before the result is checked, so f no longer holds the handle even if the close fails.
  f.fd = host::kNoHandle;
  Guard(host::Close(fd));
}

}  // namespace pc
