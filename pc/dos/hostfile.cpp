// The system's file calls on DOS: INT 21h handles.
//
// DOS knows no device and inode numbers, so "the same file" is told by
// names: every file opened by name keeps the canonical form of that name
// (INT 21h function 60h: drive, full path, upper case, "." and ".." resolved)
// and two handles are one file when those are equal. Two names of one file
// that DOS does not canonicalise alike (a SUBST or JOIN drive, a network
// redirection) are not recognised; nor is the standard input.
#include "pc/hostfile.h"

#include <cstring>

#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/doserror.h"

namespace pc::host {

namespace {

constexpr uint16_t kFailedByCriticalError = 83;  // INT 24h answered "fail"
constexpr uint16_t kCriticalErrorBase = 150;     // run-time errors 150-162
constexpr size_t kCanonicalBytes = 128;
constexpr int kNamedHandles = 4;

struct NamedHandle {
  bool used;
  int handle;
  char canonical[kCanonicalBytes];
};
struct HostFiles {
  NamedHandle named[kNamedHandles];
};
HostFiles g_files;

// The DOS error of a failed call; a critical error (write-protected disk,
// drive not ready ...) as 150 + its code, as the run time numbers them.
uint16_t ErrorOf(const dos::Regs& r) {
  const uint16_t critical = CriticalErrorCode;
  CriticalErrorCode = 0;
  if (r.ax == kFailedByCriticalError && (critical & 0x100)) {
    const uint16_t code = critical & 0xFF;
    return static_cast<uint16_t>(kCriticalErrorBase + (code <= 12 ? code : 12));
  }
  return static_cast<uint16_t>(r.ax);
}

void Forget(int handle) {
  for (NamedHandle& n : g_files.named)
    if (n.used && n.handle == handle) n.used = false;
}

void Remember(int handle, const char* path) {
  Forget(handle);
  for (NamedHandle& n : g_files.named) {
    if (n.used) continue;
    dos::Regs r;
    r.ax = 0x6000;
    r.si = dos::Offset(path);
    r.di = dos::Offset(n.canonical);
    dos::Int<0x21>(r);
    n.used = !r.carry;
    n.handle = handle;
    return;
  }
}

const char* CanonicalName(int handle) {
  for (const NamedHandle& n : g_files.named)
    if (n.used && n.handle == handle) return n.canonical;
  return nullptr;
}

// The name is there (get the attributes, INT 21h 4300h); with `folder`, as
// a folder.
bool Exists(const char* path, bool folder) {
  dos::Regs r;
  r.ax = 0x4300;
  r.dx = dos::Offset(path);
  dos::Int<0x21>(r);
  return !r.carry && (!folder || (r.cx & 0x10));
}

// The folder that the name's last part would go into is there: the current
// folder (of a drive) and a root always are.
bool FolderExists(const char* path) {
  size_t last = 0;  // one past the last "\" or "/"
  size_t n = 0;
  for (; path[n]; ++n)
    if (path[n] == '\\' || path[n] == '/') last = n + 1;
  const size_t start = path[0] && path[1] == ':' ? 2 : 0;  // behind a drive letter
  if (last <= start + 1) return true;                         // no folder, or the root
  char folder[kCanonicalBytes];
  if (last > sizeof folder) return false;
  std::memcpy(folder, path, last - 1);
  folder[last - 1] = 0;
  return Exists(folder, true);
}

uint16_t Open(uint32_t function, const char* path, int& handle) {
  handle = kNoHandle;
  CriticalErrorCode = 0;
  dos::Regs r;
  r.ax = function;
  r.cx = 0;  // create: no attributes
  r.dx = dos::Offset(path);
  dos::Int<0x21>(r);
  if (r.carry) return ErrorOf(r);
  handle = static_cast<int>(r.ax & 0xFFFF);
  Remember(handle, path);
  return 0;
}

uint16_t Seek(int handle, uint8_t from, uint32_t offset, uint32_t& position) {
  CriticalErrorCode = 0;
  dos::Regs r;
  r.ax = 0x4200u | from;
  r.bx = static_cast<uint32_t>(handle);
  r.cx = offset >> 16;
  r.dx = offset & 0xFFFF;
  dos::Int<0x21>(r);
  if (r.carry) return ErrorOf(r);
  position = (r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF);
  return 0;
}

}  // namespace

int StandardInput() { return 0; }
int OpenStandardInput() { return 0; }

uint16_t OpenForReading(const char* path, int& handle) { return Open(0x3D00, path, handle); }
uint16_t CreateEmpty(const char* path, int& handle) {
  const uint16_t error = Open(0x3C00, path, handle);
  if (error != kDosFileNotFound) return error;
  // Creating never misses the file itself: DOS says 5 for a name it may not
  // replace (a folder, a read-only file), 3 for a folder on the way that is
  // not there, and fails a write-protected disk through INT 24h (150).
  // DOSBox answers 2 for all of these, a read-only or CD-ROM drive too: tell
  // them apart here by what is there.
  if (Exists(path, false)) return kDosAccessDenied;
  return FolderExists(path) ? kDosWriteProtected : kDosPathNotFound;
}
uint16_t OpenForUpdate(const char* path, int& handle) { return Open(0x3D02, path, handle); }

uint16_t Read(int handle, uint8_t* to, size_t n, size_t& got) {
  got = 0;
  CriticalErrorCode = 0;
  dos::Regs r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint32_t>(handle);
  r.cx = n < 0xFFF0 ? n : 0xFFF0;
  r.dx = dos::Offset(to);
  dos::Int<0x21>(r);
  if (r.carry) return ErrorOf(r);
  got = r.ax & 0xFFFF;
  return 0;
}

static uint16_t WriteAll(int handle, const uint8_t* from, size_t n) {
  while (n > 0) {
    const size_t piece = n < 0xFFF0 ? n : 0xFFF0;
    CriticalErrorCode = 0;
    dos::Regs r;
    r.ax = 0x4000;
    r.bx = static_cast<uint32_t>(handle);
    r.cx = piece;
    r.dx = dos::Offset(from);
    dos::Int<0x21>(r);
    if (r.carry) return ErrorOf(r);
    // DOS writes less than asked when the disk is full.
    if ((r.ax & 0xFFFF) < piece) return kDosDiskWriteError;
    from += piece;
    n -= piece;
  }
  return 0;
}

uint16_t Write(int handle, const uint8_t* from, size_t n, const uint8_t* then, size_t more) {
  if (const uint16_t e = WriteAll(handle, from, n)) return e;
  return WriteAll(handle, then, more);
}

void BreakPoint() { CheckBreak(); }

uint16_t SeekTo(int handle, uint64_t position) {
  uint32_t at;
  return Seek(handle, 0, static_cast<uint32_t>(position), at);
}

uint16_t SeekToEnd(int handle) {
  uint32_t at;
  return Seek(handle, 2, 0, at);
}

uint16_t Size(int handle, uint64_t& bytes) {
  uint32_t here = 0, end = 0, back = 0;
  if (const uint16_t e = Seek(handle, 1, 0, here)) return e;
  if (const uint16_t e = Seek(handle, 2, 0, end)) return e;
  bytes = end;
  return Seek(handle, 0, here, back);
}

uint16_t TruncateAt(int handle, uint64_t position) {
  if (const uint16_t e = SeekTo(handle, position)) return e;
  // A write of no bytes sets the file's end at the position.
  CriticalErrorCode = 0;
  dos::Regs r;
  r.ax = 0x4000;
  r.bx = static_cast<uint32_t>(handle);
  r.cx = 0;
  dos::Int<0x21>(r);
  return r.carry ? ErrorOf(r) : 0;
}

uint16_t Close(int handle) {
  Forget(handle);
  CriticalErrorCode = 0;
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint32_t>(handle);
  dos::Int<0x21>(r);
  return r.carry ? ErrorOf(r) : 0;
}

bool SameFile(int a, int b) {
  const char* name_a = CanonicalName(a);
  const char* name_b = CanonicalName(b);
  return name_a && name_b && std::strlen(name_a) == std::strlen(name_b) &&
         std::memcmp(name_a, name_b, std::strlen(name_a)) == 0;
}

}  // namespace pc::host
