/*
 * Measures how far one recording is from another. Compare slides b over a, keeps the lag with the
 * highest correlation, and takes the difference and the loudness envelopes over the overlap at
 * that lag. ReadMonoWav supplies samples from a file.
 */
#include "tests/pc/opl2_compare.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace opl2test {
namespace {

constexpr double kRateHz = 3579545.0 / 72.0;

// Borrows from both vectors, which must outlive it; n counts the samples they share.
struct Span {
  const int16_t* a;
  const int16_t* b;
  size_t n;
};

// With 100 samples each, lag 3 pairs a[0] with b[3] and lag -3 pairs a[3] with b[0], 97 pairs
// either way.
Span Shifted(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int lag) {
  if (lag >= 0) {
    const long n = std::min<long>(long(a.size()), long(b.size()) - lag);
    return {a.data(), b.data() + lag, size_t(std::max(0L, n))};
  }
  const long n = std::min<long>(long(a.size()) + lag, long(b.size()));
  return {a.data() - lag, b.data(), size_t(std::max(0L, n))};
}

// Gives -1 to 1, or NAN for a constant or empty span, which has no variance to divide by.
double Correlation(const Span& s) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (size_t i = 0; i < s.n; ++i) {
    const double x = s.a[i], y = s.b[i];
    sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y;
  }
  const double n = double(s.n);
  const double cxx = sxx - sx * sx / n, cyy = syy - sy * sy / n, cxy = sxy - sx * sy / n;
  return (cxx <= 0 || cyy <= 0) ? NAN : cxy / std::sqrt(cxx * cyy);
}

// Digital silence gets a floor of -200, as its logarithm would be infinite.
double Db(double rms) { return rms > 0 ? 20 * std::log10(rms / 32768.0) : -200.0; }

double WindowRms(const int16_t* x, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / double(n));
}

}  // namespace

Comparison Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int max_lag) {
  Comparison c;
  // Below any real correlation, so the first usable lag wins. NAN never compares greater, and ties
  // keep the earlier lag.
  c.correlation = -2;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    const double r = Correlation(Shifted(a, b, lag));
    if (r > c.correlation) {
      c.correlation = r;
      c.lag = lag;
    }
  }
  const Span s = Shifted(a, b, c.lag);
  double dd = 0, aa = 0;
  for (size_t i = 0; i < s.n; ++i) {
    const double d = double(s.a[i]) - s.b[i];
    dd += d * d;
    aa += double(s.a[i]) * s.a[i];
  }
  c.relative_rms = aa > 0 ? std::sqrt(dd / aa) : NAN;
  const size_t win = size_t(std::lround(0.020 * kRateHz));
  double sum = 0;
  for (size_t i = 0; i + win <= s.n; i += win) {
    const double ea = Db(WindowRms(s.a + i, win)), eb = Db(WindowRms(s.b + i, win));
    // Skipped only if both are quiet; a note missing from one side still counts.
    if (std::max(ea, eb) < -60) continue;
    sum += std::fabs(eb - ea);
    ++c.envelope_windows;
  }
  c.envelope_db = c.envelope_windows ? sum / c.envelope_windows : NAN;
  return c;
}

bool ReadMonoWav(const std::string& path, std::vector<int16_t>* samples) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(f), {}};
  // Little-endian and without a bounds check: callers test the size first.
  auto u16 = [&](size_t at) { return unsigned(bytes[at]) | unsigned(bytes[at + 1]) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") return false;
  bool format_ok = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (body + size > bytes.size()) return false;
    if (id == "fmt ")
      format_ok = size >= 16 && u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
    if (id == "data" && format_ok) {
      samples->resize(size / 2);
      for (size_t i = 0; i < samples->size(); ++i)
        (*samples)[i] = int16_t(uint16_t(u16(body + 2 * i)));
      return true;
    }
    // Chunks are padded to an even length, so a 5-byte body takes 6.
    at = body + size + (size & 1);
  }
  return false;
}

}  // namespace opl2test
