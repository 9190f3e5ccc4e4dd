// Reads a fuzz input front to back as small numbers; an input that runs out reads as zeros, so
// every input decodes and a seed can be written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ehsi::fuzz {

class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Little-endian; each low half is read before its high half.
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    double Bits() {
        const uint64_t bits = U64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to size bytes, fewer when the input ends first.
    std::string Bytes(size_t size) {
        const size_t take = size < size_ - at_ ? size : size_ - at_;
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
        at_ += take;
        return bytes;
    }

    // The bytes up to the next one of the value, which is read and dropped, or to the end.
    std::string UpTo(uint8_t end) {
        const size_t from = at_;
        while (at_ < size_ && data_[at_] != end) {
            ++at_;
        }
        std::string bytes(reinterpret_cast<const char*>(data_ + from), at_ - from);
        at_ += at_ < size_ ? 1 : 0;
        return bytes;
    }
    std::string Rest() { return Bytes(size_ - at_); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace ehsi::fuzz
