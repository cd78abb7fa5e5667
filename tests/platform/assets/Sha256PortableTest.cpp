// The plain C++ SHA-256 that the browser build uses gives OpenSSL's digest, whole or in pieces, across the
// padding boundaries of a block.
#include <gtest/gtest.h>

#include <string>

#include "platform/assets/Sha256.h"
#include "platform/assets/Sha256Portable.h"

namespace pw::assets_detail {
namespace {

// Writes the high half of a byte before the low half, in lower case, so 0xBA becomes "ba". The
// expectations below compare whole strings, so both order and case matter.
std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

TEST(Sha256Portable, KnownDigests) {
  Sha256Portable empty;
  EXPECT_EQ(Hex(empty.Finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256Portable abc;
  abc.Update("abc", 3);
  EXPECT_EQ(Hex(abc.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Portable, MatchesOpenSslAtEveryBlockBoundaryWholeAndInPieces) {
  // Padding adds one marker byte and an eight-byte length, so 55 bytes is the most that still ends
  // in one block (55 + 1 + 8 = 64) and 56 spills into a second. 119 and 120 sit on the same edge
  // for two blocks.
  for (std::size_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 70000u}) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 131u + 7u) & 0xFF);
    const std::string expected = Sha256Hex(data);
    Sha256Portable whole;
    whole.Update(data.data(), data.size());
    EXPECT_EQ(Hex(whole.Finish()), expected) << length << " bytes at once";
    Sha256Portable pieces;
    // Pieces grow as 1, 3, 7, 15, 31, 63, which leaves a partly filled block between calls; 65
    // bytes go in as 1, 3, 7, 15, 31 and 8.
    for (std::size_t at = 0, step = 1; at < length; at += step, step = step * 2 + 1)
      pieces.Update(data.data() + at, std::min(step, length - at));
    EXPECT_EQ(Hex(pieces.Finish()), expected) << length << " bytes in pieces";
  }
}

}  // namespace
}  // namespace pw::assets_detail
