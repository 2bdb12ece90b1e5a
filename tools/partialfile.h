// A file that is complete or absent: written under a hidden name beside its
// final one (".NAME.part-XXXXXX", NAME cut where the whole would be longer
// than the folder takes, so the rename stays on one file system) and renamed
// into place when done. Abandoned, or cut off by a signal (those of
// tools/signalcleanup.h), it is removed. One is open at a time.
#pragma once
#include <cstdio>
#include <string>

namespace tools {

// What becomes of a file that already has the final name.
enum class Existing {
  kReplaced,       // the name gets the new file, whatever was there
  kWrittenThrough  // as opening it for writing would: a symlink is written
                   // through, a file that cannot be written is refused, and
                   // one that is replaced keeps its permissions (and its
                   // owner where the system lets us give it)
};

class PartialFile {
 public:
  PartialFile() = default;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() { Abandon(); }

  // False with `error` set (a whole message) when the hidden file cannot be made.
  bool Open(const std::string& final_path, std::string& error, Existing existing = Existing::kReplaced);
  FILE* file() const { return file_; }
  // The hidden file's name, for a writer that opens it by name.
  const std::string& path() const { return partial_; }
  // Closes the file and gives it its final name; false with `error` set when
  // the data did not reach the disk or the rename failed (the file is gone then).
  bool Commit(std::string& error);
  void Abandon();

 private:
  std::string final_path_;
  std::string target_;  // the file the final name leads to
  std::string partial_;
  FILE* file_ = nullptr;
};

}  // namespace tools
