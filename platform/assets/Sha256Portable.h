#pragma once
// SHA-256 in plain C++ (FIPS 180-4), for builds without OpenSSL (the browser). Incremental.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pw::assets_detail {

class Sha256Portable {
 public:
  void Update(const void* data, std::size_t size);
  // The digest of everything given so far. Ends the digest.
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> _h{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                  0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  std::array<std::uint8_t, 64> _buffer{};
  std::size_t _buffered = 0;
  std::uint64_t _length = 0;  // bytes given so far
};

}  // namespace pw::assets_detail
