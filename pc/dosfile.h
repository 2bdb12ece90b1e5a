// DOS text files as the programs use them, with the DOS text rules:
//  - a line runs up to the next CR (0Dh); an LF (0Ah) right after that CR is
//    part of the line end, any other LF is an ordinary character;
//  - a Ctrl-Z (1Ah) ends the text: nothing behind it is ever read;
//  - every line written gets CR LF;
//  - the empty name, opened for reading, is the standard input.
// Lines of any length are read in pieces into the caller's buffer, so no
// line is ever cut and a file is streamed, never held whole.
//
// Every operation but TryReset is guarded: a failure stops the program with
// the run-time error report (RunError) and the DOS error number. The break
// key is acted on as each buffer is filled and in any call it interrupts.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

enum class FileMode : uint8_t { kClosed, kInput, kOutput };

// The buffers of the text files belong to the platform, which sizes them for
// its target: long runs for append mode's copy on a host, a few KiB in a DOS
// program's 64 KiB segment. An open file holds one of them (from the opening
// call, or from its first read or write); Close and Discard give it back.
#if PC_DOS
constexpr size_t kTextBufferBytes = 8192;
constexpr int kTextBuffers = 3;
constexpr size_t kLinePieceBytes = 1024;
// The longest path the system opens, its terminating zero included.
constexpr size_t kMaxPathBytes = 128;
#else
constexpr size_t kTextBufferBytes = 131072;
constexpr int kTextBuffers = 8;
constexpr size_t kLinePieceBytes = 32768;
constexpr size_t kMaxPathBytes = 4096;
#endif

struct TextFile {
  static constexpr size_t kBufferBytes = kTextBufferBytes;
  int fd = -1;
  FileMode mode = FileMode::kClosed;
  bool physical_end = false;  // input: no more bytes (the system's end, or a Ctrl-Z)
  bool skip_lf = false;       // input: the last line ended with CR
  size_t start = 0;           // input: unread bytes are buffer[start, end)
  size_t end = 0;             // output: bytes waiting are buffer[0, end)
  uint8_t* buffer = nullptr;  // the platform's, while the file is open

  constexpr TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Discards this file, then takes over the other one's state and buffer;
  // the other is left closed.
  TextFile& operator=(TextFile&& other) noexcept;
  ~TextFile();  // Discard
};

// A buffer of kLinePieceBytes for one piece of a line (ReadLinePiece), the
// platform's like the files' buffers.
char* LinePieceBuffer();

// Opens `name` for reading; false on any failure (a missing file, a
// directory, a name the system cannot hold, no buffer free). Nothing is
// reported.
bool TryReset(TextFile& f, const char* name, size_t length);
// Creates the file anew, empty (guarded).
void Rewrite(TextFile& f, const char* name, size_t length);
// Opens an existing file for appending (guarded). The last 128 bytes are
// searched for a Ctrl-Z; the file is cut at the first one found there.
void Append(TextFile& f, const char* name, size_t length);

// At the physical end, or the next character is a Ctrl-Z.
bool Eof(TextFile& f);
// Reads the next piece of the current line into out[0, capacity), capacity > 0.
// True when the piece ends the line (its line end is consumed, or the text
// ends); false when the line goes on in the next piece.
bool ReadLinePiece(TextFile& f, char* out, size_t capacity, size_t& count);
// The same for a line of a list of names. On a host an LF alone ends the
// line as well (a name cannot hold a line end, and lists written by Unix
// editors end their lines with LF); on DOS the text rules above hold.
bool ReadNameLinePiece(TextFile& f, char* out, size_t capacity, size_t& count);

// Copies the rest of the input's text to the output as its lines, each with
// CR LF: what reading every line and writing it with WriteLineEnd gives, but
// as a stream, in long runs wherever the lines already end in CR LF.
void CopyText(TextFile& in, TextFile& out);

void WriteText(TextFile& f, const char* text, size_t length);
void WriteText(TextFile& f, const char* text);  // zero-terminated
void WriteLineEnd(TextFile& f);                 // CR LF
// Writes what is buffered, so that it is on disk whatever stops the program.
void Flush(TextFile& f);
// Writes what is buffered and closes; the standard input stays open.
void Close(TextFile& f);

// Lets go of the file's handle without writing what is buffered, as DOS
// does with a program's handles when it ends. Not guarded.
void Discard(TextFile& f);

// Both are open on the same file, whatever the names: natively the same
// device and inode; on DOS the same canonical name (INT 21h 60h).
bool SameFile(const TextFile& a, const TextFile& b);

}  // namespace pc
