// 8-bit RGB pictures as PNG files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tools {

// `rgb` holds width x height pixels, three bytes each, row by row.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);
// `xrgb` holds width x height pixels 0xFFRRGGBB (as pc/frame.h draws them).
bool WritePng(const std::string& path, const std::vector<uint32_t>& xrgb, int width, int height);

// A picture written into an open file a row at a time, top first, for
// pictures too large to hold whole. Any failure is kept: once a call has
// returned false, the rest do nothing and return false.
class PngRowWriter {
 public:
  PngRowWriter() = default;
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;
  ~PngRowWriter();

  // `flat`: a picture of flat colours (text art), written without row
  // filters, which cost more time than they save bytes there.
  bool Start(FILE* file, int width, int height, bool flat = false);
  bool Row(const uint8_t* rgb);  // width x 3 bytes
  bool Finish();                 // after the last row; the file stays open

 private:
  bool Fail();
  void* png_ = nullptr;
  void* info_ = nullptr;
  bool failed_ = false;
};

}  // namespace tools
