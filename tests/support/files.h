// Files and folders for tests: whole-file reads and writes, and a fresh
// folder that goes with everything in it when the test is done.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file at `path` with `bytes`.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The little-endian 32-bit number at byte `at` of `bytes` (a string or a
// vector of bytes), as a RIFF header states its sizes.
template <typename Bytes>
uint32_t Le32(const Bytes& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// A name under the temporary folder (TMPDIR, else /tmp) for mkstemp or
// mkdtemp: `prefix`, then six X to be replaced.
inline std::string TempPattern(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
}

// A folder of its own under the temporary folder, named after `prefix`;
// removed with its contents when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string pattern = TempPattern(prefix);
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testsupport
