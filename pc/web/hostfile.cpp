/*
 * Serves the file calls from a single block of bytes in memory. SetProgramFile has to come first;
 * until then every open for reading fails as not found. An open takes a slot with its own read
 * position, and the later calls turn the handle back into that slot through Slot. Calls that would
 * create or change a file are refused with a DOS error code.
 */
#include "pc/hostfile.h"

#include <cstring>

#include "pc/console.h"
#include "pc/doserror.h"
#include "pc/machine.h"
#include "pc/web/programfile.h"

namespace pc::web {

namespace {

// At most 255 characters are copied in, so the last byte stays zero and the path stays terminated.
char g_path[256] = {};
const uint8_t* g_bytes = nullptr;
size_t g_size = 0;

// Open handles on the program file: their read positions. Handles 0-4 are
// DOS's standard ones, so the first file handle is 5, as on DOS.
constexpr int kFirstHandle = 5;
constexpr int kHandles = 8;
bool g_open[kHandles] = {};
uint64_t g_position[kHandles] = {};

// Gives -1 for a standard handle, one out of range or one that is closed, so callers need just
// this one check.
int Slot(int handle) {
  const int slot = handle - kFirstHandle;
  return slot >= 0 && slot < kHandles && g_open[slot] ? slot : -1;
}

}  // namespace

void SetProgramFile(const char* path, const uint8_t* bytes, size_t size) {
  std::strncpy(g_path, path, sizeof g_path - 1);
  g_bytes = bytes;
  g_size = size;
}

}  // namespace pc::web

namespace pc::host {

using pc::web::g_open;
using pc::web::g_position;
using pc::web::Slot;

int StandardInput() { return 0; }
int OpenStandardInput() { return 0; }

// The path must match byte for byte, case included. The lowest free slot is taken: with 5 closed
// and 6 still open, the next open returns 5 again.
uint16_t OpenForReading(const char* path, int& handle) {
  handle = kNoHandle;
  if (!web::g_bytes || std::strcmp(path, web::g_path) != 0) return kDosFileNotFound;
  for (int slot = 0; slot < web::kHandles; ++slot) {
    if (g_open[slot]) continue;
    g_open[slot] = true;
    g_position[slot] = 0;
    handle = slot + web::kFirstHandle;
    return 0;
  }
  return kDosTooManyOpenFiles;
}

// The page's disk is read-only.
uint16_t CreateEmpty(const char*, int& handle) {
  handle = kNoHandle;
  return kDosAccessDenied;
}

uint16_t OpenForUpdate(const char*, int& handle) {
  handle = kNoHandle;
  return kDosAccessDenied;
}

uint16_t Read(int handle, uint8_t* to, size_t n, size_t& got) {
  got = 0;
  if (handle == StandardInput()) return 0;  // nothing to read: at its end
  const int slot = Slot(handle);
  if (slot < 0) return kDosInvalidHandle;
  const uint64_t at = g_position[slot];
  // A read is cut at the end of the file: with 1000 bytes, position 990 and n = 64, got is 10. At
  // the end or beyond it, got stays 0 and the call still succeeds.
  if (at < web::g_size) got = web::g_size - at < n ? static_cast<size_t>(web::g_size - at) : n;
  std::memcpy(to, web::g_bytes + at, got);
  g_position[slot] = at + got;
  return 0;
}

uint16_t Write(int handle, const uint8_t*, size_t, const uint8_t*, size_t) {
  return Slot(handle) < 0 ? kDosInvalidHandle : kDosAccessDenied;
}

uint16_t SeekTo(int handle, uint64_t position) {
  const int slot = Slot(handle);
  if (slot < 0) return kDosInvalidHandle;
  g_position[slot] = position;
  return 0;
}

uint16_t SeekToEnd(int handle) { return SeekTo(handle, web::g_size); }

uint16_t Size(int handle, uint64_t& bytes) {
  bytes = 0;
  if (Slot(handle) < 0) return kDosInvalidHandle;
  bytes = web::g_size;
  return 0;
}

uint16_t TruncateAt(int handle, uint64_t) { return Slot(handle) < 0 ? kDosInvalidHandle : kDosAccessDenied; }

uint16_t Close(int handle) {
  const int slot = Slot(handle);
  if (slot < 0) return kDosInvalidHandle;
  g_open[slot] = false;
  return 0;
}

// Polls first, so that a break the backend takes in during the poll is there for CheckBreak to
// find.
void BreakPoint() {
  Machine* m = Machine::Current();
  if (!m) return;
  m->Host().PollInput(*m);
  CheckBreak();
}

// There is just one file, so two open file handles mean the same one.
bool SameFile(int a, int b) { return Slot(a) >= 0 && Slot(b) >= 0; }

}  // namespace pc::host
