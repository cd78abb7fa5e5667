/*
 * Computes SHA-256 without a library, over input that arrives in pieces of whatever size. Update
 * cuts the stream into 64-byte blocks and keeps the remainder in _buffer, while Block folds each
 * full block into the running state _h. Finish pads through Update itself and then reads the
 * digest out of _h. It leaves the padded state behind, so an object serves one message only.
 */
#include "platform/assets/Sha256Portable.h"

#include <cstring>

namespace pw::assets_detail {
namespace {

constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};

constexpr std::uint32_t Rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

}  // namespace

void Sha256Portable::Block(const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  // Words are assembled high byte first, whatever the byte order of the machine.
  for (std::size_t i = 0; i < 16; ++i)
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  // Each later word mixes four earlier ones, so w must be filled in ascending order.
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = _h[0], b = _h[1], c = _h[2], d = _h[3], e = _h[4], f = _h[5], g = _h[6], h = _h[7];
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The old state is added to the result of the rounds, which chains this block to those before
  // it.
  _h[0] += a;
  _h[1] += b;
  _h[2] += c;
  _h[3] += d;
  _h[4] += e;
  _h[5] += f;
  _h[6] += g;
  _h[7] += h;
}

void Sha256Portable::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  _length += size;
  while (size > 0) {
    // With nothing buffered, whole blocks are hashed straight from the caller's memory. Given 100
    // bytes, 64 go this way and 36 are copied to wait for more.
    if (_buffered == 0 && size >= 64) {
      Block(bytes);
      bytes += 64;
      size -= 64;
      continue;
    }
    const std::size_t take = std::min(size, 64 - _buffered);
    std::memcpy(_buffer.data() + _buffered, bytes, take);
    _buffered += take;
    bytes += take;
    size -= take;
    if (_buffered == 64) {
      Block(_buffer.data());
      _buffered = 0;
    }
  }
}

std::array<std::uint8_t, 32> Sha256Portable::Finish() {
  // Taken before padding, because the Update calls below also add to _length.
  const std::uint64_t bits = _length * 8;
  const std::uint8_t one = 0x80;
  Update(&one, 1);
  // Zeros run until 8 bytes are left in a block. A 3-byte message takes 52 of them; a 60-byte one
  // takes 59, spilling into a second block.
  const std::uint8_t zero = 0;
  while (_buffered != 56) Update(&zero, 1);
  std::uint8_t length[8];
  // The bit count goes high byte first and brings _buffered to exactly 64, so the last Block runs
  // inside Update.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(length, 8);
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(_h[i] >> (24 - 8 * k));
  return digest;
}

}  // namespace pw::assets_detail
