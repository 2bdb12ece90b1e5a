// The BIOS keyboard buffer: 15 key words, scan code in the high byte and the
// character in the low byte (0 for an extended key). A key that comes while
// the buffer is full is lost, as on the PC.
#pragma once
#include <cstdint>

namespace pc {

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  bool Push(uint16_t key_word) {
    if (count_ == kCapacity) return false;
    keys_[(head_ + count_) % kCapacity] = key_word;
    ++count_;
    return true;
  }
  bool Available() const { return count_ > 0; }
  int Count() const { return count_; }
  uint16_t Peek() const { return keys_[head_]; }
  uint16_t Pop() {
    uint16_t k = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return k;
  }
  void Clear() { head_ = count_ = 0; }

 private:
  uint16_t keys_[kCapacity] = {};
  int head_ = 0;
  int count_ = 0;
};

// Key words as the BIOS stores them.
constexpr uint16_t kKeyEscape = 0x011B;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeySpace = 0x3920;
constexpr uint16_t kKeyCtrlBreak = 0x0000;
// The key word of a printable ASCII character (scan code of the US layout).
uint16_t KeyWordForChar(char c);

}  // namespace pc
