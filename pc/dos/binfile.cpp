// Untyped files on DOS (intro/binfile.h) through INT 21h handles. Every
// operation is guarded: a failure stops the program with the run-time error
// report for the DOS error code, and a read that runs past the end of the
// file is a disk read error (100).
#include "intro/binfile.h"

#include <cstring>

#include "pc/doserror.h"
#include "pc/dos/dos.h"
#include "pc/run.h"

namespace {

[[noreturn]] void Fail(const pc::dos::Regs& r) { pc::RunError(static_cast<uint16_t>(r.ax & 0xFFFF)); }

// Seeks handle f to `position` from `how` (0 start, 2 end); returns the new position.
uint32_t SeekTo(BinFile& f, uint32_t position, uint8_t how) {
  pc::dos::Regs r;
  r.ax = 0x4200u | how;
  r.bx = static_cast<uint32_t>(f.fd);
  r.cx = position >> 16;
  r.dx = position & 0xFFFF;
  pc::dos::Int<0x21>(r);
  if (r.carry) Fail(r);
  return (r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF);
}

}  // namespace

void OpenForReading(BinFile& f, const char* name) {
  f.next = f.end = 0;
  pc::dos::Regs r;
  r.ax = 0x3D00;  // open, read only
  r.dx = pc::dos::Offset(name);
  pc::dos::Int<0x21>(r);
  if (r.carry) Fail(r);
  f.fd = static_cast<int>(r.ax & 0xFFFF);
}

int32_t FileSize(BinFile& f) {
  pc::dos::Regs r;
  r.ax = 0x4201;  // where the handle stands now
  r.bx = static_cast<uint32_t>(f.fd);
  pc::dos::Int<0x21>(r);
  if (r.carry) Fail(r);
  const uint32_t here = (r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF);
  const uint32_t size = SeekTo(f, 0, 2);
  SeekTo(f, here, 0);
  return static_cast<int32_t>(size);
}

// DOS takes the position as an unsigned 32-bit number, as the native build
// does: a negative one lies far behind the end and the next read fails.
void Seek(BinFile& f, int32_t position) {
  f.next = f.end = 0;
  SeekTo(f, static_cast<uint32_t>(position), 0);
}

void ReadBytes(BinFile& f, uint8_t* out, uint16_t count) {
  for (uint16_t done = 0; done < count;) {
    if (f.next == f.end) {
      pc::dos::Regs r;
      r.ax = 0x3F00;
      r.bx = static_cast<uint32_t>(f.fd);
      r.cx = sizeof f.buffer;
      r.dx = pc::dos::Offset(f.buffer);
      pc::dos::Int<0x21>(r);
      if (r.carry) Fail(r);
      if ((r.ax & 0xFFFF) == 0) pc::RunError(pc::kDosDiskReadError);
      f.next = 0;
      f.end = static_cast<uint16_t>(r.ax);
    }
    const uint16_t available = static_cast<uint16_t>(f.end - f.next);
    const uint16_t take = static_cast<uint16_t>(count - done < available ? count - done : available);
    std::memcpy(out + done, f.buffer + f.next, take);
    f.next = static_cast<uint16_t>(f.next + take);
    done = static_cast<uint16_t>(done + take);
  }
}

void CloseFile(BinFile& f) {
  pc::dos::Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint32_t>(f.fd);
  pc::dos::Int<0x21>(r);
  if (r.carry) Fail(r);
  f.fd = -1;
}
