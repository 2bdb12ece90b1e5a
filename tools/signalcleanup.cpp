#include "tools/signalcleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace tools {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// Read by the handler: plain data, set before the signals can need it.
char g_remove[4096];
volatile sig_atomic_t g_wav_fd = -1;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Only async-signal-safe calls: unlink, fstat, pwrite, signal, raise.
void Tidy(int sig) {
  if (g_remove[0]) unlink(g_remove);
  const int fd = g_wav_fd;
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size >= 44) {
    // The samples that reached the file; the header's sizes count 32 bits.
    uint64_t data = static_cast<uint64_t>(st.st_size - 44) & ~uint64_t{1};
    if (data > 0xFFFFFFFFull - 36) data = (0xFFFFFFFFull - 36) & ~uint64_t{1};
    uint8_t riff[4], sizes[4];
    Put32(riff, static_cast<uint32_t>(36 + data));
    Put32(sizes, static_cast<uint32_t>(data));
    const bool written = pwrite(fd, riff, 4, 4) == 4 && pwrite(fd, sizes, 4, 40) == 4;
    (void)written;  // nothing more can be done about it now
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void TidyOnSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = Tidy;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);  // one tidy at a time
  action.sa_flags = SA_RESTART;
  for (int sig : kSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

void RemoveOnSignal(const std::string& path) {
  if (path.size() >= sizeof g_remove) {
    g_remove[0] = '\0';
    return;
  }
  // The new name is whole before the handler can see it: the first byte last.
  g_remove[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty()) return;
  std::memcpy(g_remove + 1, path.c_str() + 1, path.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_remove[0] = path[0];
}

void CompleteWavOnSignal(int fd) { g_wav_fd = fd; }

}  // namespace tools
