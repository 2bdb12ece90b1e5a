// Untyped files, read as a stream of bytes (the intro's own program file).
// Every operation is guarded: a failure stops the program with the run-time
// error report for the DOS error, and a read that runs past the end of the
// file is a disk read error (100).
#pragma once
#include <cstdint>

namespace pc {

struct BinFile {
  int fd = -1;
  // Bytes read ahead from the system: buffer[next, end) are still unread.
  uint16_t next = 0;
  uint16_t end = 0;
  uint8_t buffer[512];
};

void OpenForReading(BinFile& f, const char* name);
int32_t FileSize(BinFile& f);
// Positions below 0 are taken as the system takes them, as huge unsigned
// positions far behind the end: the next read then fails.
void Seek(BinFile& f, int32_t position);
void ReadBytes(BinFile& f, uint8_t* out, uint16_t count);
void CloseFile(BinFile& f);

}  // namespace pc
