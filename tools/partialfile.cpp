/*
 * Output goes to a temporary file in the destination's own folder and takes the real name only by
 * a rename, so a reader sees the old file or the finished one. Open makes the temporary file and
 * registers it for removal on a signal, the caller writes through file() or path(), and Commit or
 * Abandon ends it and clears that registration.
 */
#include "tools/partialfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/signalcleanup.h"

namespace tools {

namespace {

// Where a name leads: through every symlink to the file a write would
// reach (which may not exist yet), as opening it for writing does.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  std::error_code ec;
  // The limit of 40 ends a loop of links. A name that is no link, or does not exist yet, comes
  // back as it is.
  for (int links = 0; links < 40 && std::filesystem::is_symlink(p, ec); ++links) {
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    // A relative link counts from the folder the link is in: a/b pointing to c gives a/c.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

// The hidden name beside `target` for the file under way.
std::string PartialTemplate(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  long most = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = 255;
  // The dot and the 12 characters of the suffix make 13, so with a limit of 255 a name is cut to
  // 242 bytes.
  constexpr size_t kAround = 1 + std::char_traits<char>::length(".part-XXXXXX");
  std::string name = target.filename().string();
  if (name.size() + kAround > static_cast<size_t>(most)) name.resize(static_cast<size_t>(most) - kAround);
  return (dir / ("." + name + ".part-XXXXXX")).string();
}

}  // namespace

bool PartialFile::Open(const std::string& final_path, std::string& error, Existing existing) {
  Abandon();
  const std::string target = existing == Existing::kWrittenThrough ? WriteTarget(final_path).string() : final_path;
  struct stat old {};
  const bool keep = existing == Existing::kWrittenThrough && stat(target.c_str(), &old) == 0;
  if (keep) {
    // Only where the file itself could be written.
    const int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) {
      error = "cannot write " + final_path + ": " + std::strerror(errno);
      return false;
    }
    close(probe);
  }
  std::string name = PartialTemplate(target);
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write " + final_path + ": " + std::strerror(errno);
    return false;
  }
  final_path_ = final_path;
  target_ = target;
  partial_ = name;
  TidyOnSignals();
  RemoveOnSignal(partial_);
  if (keep) {
    // The owner is set before the mode because a change of owner can clear the set-user-ID and
    // set-group-ID bits. A refusal is accepted.
    const bool owned = fchown(fd, old.st_uid, old.st_gid) == 0;
    (void)owned;
    fchmod(fd, old.st_mode & 07777);
  } else {
    // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
    // 0600; a mask of 022 turns that into 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error = "cannot write " + final_path + ": " + std::strerror(errno);
    // No stream owns the descriptor yet, so Abandon would not close it.
    close(fd);
    Abandon();
    return false;
  }
  return true;
}

bool PartialFile::Commit(std::string& error) {
  const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  // Kept because fclose may overwrite errno before the message is built.
  const int write_errno = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write " + final_path_ + ": " + std::strerror(written ? errno : write_errno);
    Abandon();
    return false;
  }
  if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
    error = "cannot write " + final_path_ + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  // With the name forgotten, a later Abandon, as in the destructor, has nothing to unlink.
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
