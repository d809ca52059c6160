// SHA-256 (FIPS 180-4), for the salted hash of a file's owner name.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace records {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> bytes);
  Sha256Digest Finish();  // the object must not be updated afterwards

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  uint64_t length_ = 0;  // bytes hashed so far
};

}  // namespace records
