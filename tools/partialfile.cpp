#include "tools/partialfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/signalcleanup.h"

namespace tools {

bool PartialFile::Open(const std::string& final_path, std::string& error) {
  Abandon();
  const std::filesystem::path target(final_path);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = (dir / ("." + target.filename().string() + ".part-XXXXXX")).string();
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write " + final_path + ": " + std::strerror(errno);
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error = "cannot write " + final_path + ": " + std::strerror(errno);
    close(fd);
    unlink(name.c_str());
    return false;
  }
  final_path_ = final_path;
  partial_ = name;
  TidyOnSignals();
  RemoveOnSignal(partial_);
  return true;
}

bool PartialFile::Commit(std::string& error) {
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const int write_errno = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write " + final_path_ + ": " + std::strerror(written ? errno : write_errno);
    Abandon();
    return false;
  }
  if (std::rename(partial_.c_str(), final_path_.c_str()) != 0) {
    error = "cannot write " + final_path_ + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  partial_.clear();
  RemoveOnSignal("");
  return true;
}

void PartialFile::Abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!partial_.empty()) {
    unlink(partial_.c_str());
    partial_.clear();
    RemoveOnSignal("");
  }
}

}  // namespace tools
