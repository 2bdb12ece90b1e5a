// A file that is complete or absent: written under a hidden name beside its
// final one (".NAME.part-XXXXXX", so the rename stays on one file system) and
// renamed into place when done. Abandoned, or cut off by a signal (those of
// tools/signalcleanup.h), it is removed. One is open at a time.
#pragma once
#include <cstdio>
#include <string>

namespace tools {

class PartialFile {
 public:
  PartialFile() = default;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() { Abandon(); }

  // False with `error` set (a whole message) when the hidden file cannot be made.
  bool Open(const std::string& final_path, std::string& error);
  FILE* file() const { return file_; }
  // Closes the file and gives it its final name; false with `error` set when
  // the data did not reach the disk or the rename failed (the file is gone then).
  bool Commit(std::string& error);
  void Abandon();

 private:
  std::string final_path_;
  std::string partial_;
  FILE* file_ = nullptr;
};

}  // namespace tools
