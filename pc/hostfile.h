// The system's file calls under the DOS text files (pc/dosfile.h) and the
// untyped files (pc/binfile.h): POSIX on the native machines (hostfile.cpp),
// INT 21h on a real PC (pc/dos/hostfile.cpp). Every call returns 0 or the DOS
// error number of its failure; a call that a signal interrupts is made again,
// after the break check (BreakPoint).
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::host {

constexpr int kNoHandle = -1;
int StandardInput();  // handle 0
// The program is about to read the standard input (a terminal backend gives
// back the echo); returns its handle.
int OpenStandardInput();

// Paths are zero-terminated and short enough for the system (the caller
// checks against kMaxPathBytes). A directory does not open (5).
uint16_t OpenForReading(const char* path, int& handle);
uint16_t CreateEmpty(const char* path, int& handle);     // replaces any file of that name
uint16_t OpenForUpdate(const char* path, int& handle);   // reading and writing, at its start

// Reads up to n bytes; got = 0 at the end of the file.
uint16_t Read(int handle, uint8_t* to, size_t n, size_t& got);
// Writes all `n` bytes of `from`, then all `more` bytes of `then`, with as few
// calls as the system allows, or fails (101 when the disk is full).
uint16_t Write(int handle, const uint8_t* from, size_t n, const uint8_t* then = nullptr, size_t more = 0);
uint16_t SeekTo(int handle, uint64_t position);  // from the start of the file
uint16_t SeekToEnd(int handle);
uint16_t Size(int handle, uint64_t& bytes);
// Cuts the file at `position` (a regular file, open for update).
uint16_t TruncateAt(int handle, uint64_t position);
uint16_t Close(int handle);

// Between system calls, in a long copy and in a call that a signal
// interrupted: the break key is acted on now ("^C", status 255), as the
// console acts on it at its next write.
void BreakPoint();

// The two handles are open on one file. Natively: same device and inode.
// On DOS, which has no such numbers: the canonical names (INT 21h 60h) that
// the two were opened by are equal.
bool SameFile(int a, int b);

}  // namespace pc::host
