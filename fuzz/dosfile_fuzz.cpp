// libFuzzer target for the DOS text-file reader and writer, checked against
// the text rules written out plainly:
//  - the text ends in front of the first Ctrl-Z;
//  - a line runs up to a CR; an LF right after that CR belongs to the line
//    end, any other LF is an ordinary character;
//  - read line by line (in pieces of a given size), or copied as a stream,
//    the lines come out whole, each with CR LF when written;
//  - opened for appending, a file is cut at the first Ctrl-Z of its last 128
//    bytes, and what is written goes behind that.
// The input arrives through a packet socket in pieces of chosen sizes, so
// that every byte may fall on the edge of a read.
//
// Input: capacity byte, lines-read-first byte, piece-count byte, that many
// piece sizes, then the text.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/scratchfile.h"
#include "pc/dosfile.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace {

constexpr char kCtrlZ = 0x1A;

struct Case {
  size_t capacity = 1;
  size_t lines_first = 0;  // lines read with ReadLinePiece before CopyText takes the rest
  std::vector<size_t> pieces;
  std::string data;
};

Case g_case;
pc::TextFile g_in, g_out;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "dosfile_fuzz: %s\n", what);
  std::abort();
}

std::vector<std::string> ReferenceLines(const std::string& data) {
  const std::string text = data.substr(0, data.find(kCtrlZ));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t cr = text.find('\r', pos);
    if (cr == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, cr - pos));
    pos = cr + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
    s.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return s;
}

// Sends the text in its pieces, one message each; stops when the reader has
// closed its end (it stops reading at a Ctrl-Z).
void SendPieces(int fd) {
  size_t at = 0, k = 0;
  while (at < g_case.data.size()) {
    size_t n = g_case.pieces.empty() ? g_case.data.size() : g_case.pieces[k++ % g_case.pieces.size()];
    if (n > g_case.data.size() - at) n = g_case.data.size() - at;
    if (send(fd, g_case.data.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    at += n;
  }
  close(fd);
}

// The input as a stream that hands out one piece per read.
int PieceSocket(std::thread& writer) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) Fault("socketpair");
  writer = std::thread(SendPieces, sv[1]);
  return sv[0];
}

void ReadAndCopy() {
  const std::vector<std::string> lines = ReferenceLines(g_case.data);
  g_in = pc::TextFile{};
  std::thread writer;
  g_in.fd = PieceSocket(writer);
  g_in.mode = pc::FileMode::kInput;
  const int copy = memfd_create("dosfile-fuzz-copy", 0);
  g_out = pc::TextFile{};
  g_out.fd = dup(copy);
  g_out.mode = pc::FileMode::kOutput;

  size_t line = 0;
  std::vector<char> piece(g_case.capacity);
  while (line < g_case.lines_first && !pc::Eof(g_in)) {
    std::string got;
    size_t count = 0;
    bool ended;
    do {
      ended = pc::ReadLinePiece(g_in, piece.data(), piece.size(), count);
      if (count > piece.size() || (!ended && count != piece.size())) Fault("a piece of the wrong size");
      got.append(piece.data(), count);
    } while (!ended);
    if (line >= lines.size() || got != lines[line]) Fault("a line read differs from the text's");
    ++line;
  }
  if (line < g_case.lines_first && line != lines.size()) Fault("the text ended early");

  pc::CopyText(g_in, g_out);
  if (!pc::Eof(g_in)) Fault("the copy left text unread");
  pc::Close(g_out);
  pc::Close(g_in);
  writer.join();
  std::string expected;
  for (; line < lines.size(); ++line) expected += lines[line] + "\r\n";
  if (ReadAll(copy) != expected) Fault("the copy differs from the text's lines");
  close(copy);
}

void AppendAfterCtrlZ() {
  const char* path = fuzzsupport::ScratchFile("case.txt");
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, g_case.data.data(), g_case.data.size()) != static_cast<ssize_t>(g_case.data.size()))
    Fault("cannot write the file");
  close(fd);
  g_out = pc::TextFile{};
  pc::Append(g_out, path, std::strlen(path));
  pc::WriteText(g_out, "end");
  pc::Close(g_out);

  std::string expected = g_case.data;
  const size_t tail = expected.size() > 128 ? expected.size() - 128 : 0;
  const size_t z = expected.find(kCtrlZ, tail);
  if (z != std::string::npos) expected.resize(z);
  expected += "end";
  const int check = open(path, O_RDONLY);
  if (ReadAll(check) != expected) Fault("the appended file differs");
  close(check);
}

void Program() {
  ReadAndCopy();
  AppendAfterCtrlZ();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  g_case = Case{};
  g_case.capacity = 1 + data[0] % 40;
  g_case.lines_first = data[1];
  const size_t pieces = data[2] % 8;
  if (size < 3 + pieces) return 0;
  for (size_t i = 0; i < pieces; ++i) g_case.pieces.push_back(1 + data[3 + i]);
  g_case.data.assign(reinterpret_cast<const char*>(data) + 3 + pieces, size - 3 - pieces);

  static pc::HeadlessBackend backend;
  static pc::Machine machine(backend);
  if (pc::RunProgram(machine, Program) != 0) Fault("a file operation stopped the program");
  return 0;
}
