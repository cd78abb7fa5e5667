/*
 * Turns bytes into a SHA-256 digest written as hex text, through one of two engines chosen at
 * compile time: Sha256Portable under Emscripten, OpenSSL's EVP elsewhere. Both sit behind the same
 * Context, so callers feed Update and then call FinishHex once. The one-shot helper runs that same
 * sequence.
 */
#include "platform/assets/Sha256.h"

#ifdef __EMSCRIPTEN__
#include "platform/assets/Sha256Portable.h"
#else
#include <openssl/evp.h>
#endif

namespace pw {

namespace {
// Writes the high four bits of each byte first, so 0x0a becomes "0a" and leading zeros are kept.
std::string Hex(const unsigned char* digest, unsigned int length) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(std::size_t{length} * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}
}  // namespace

#ifdef __EMSCRIPTEN__

struct Sha256::Context {
  assets_detail::Sha256Portable digest;
};

Sha256::Sha256() : _context(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
void Sha256::Update(const void* data, size_t size) {
  _context->digest.Update(data, size);
}
std::string Sha256::FinishHex() {
  const auto digest = _context->digest.Finish();
  return Hex(digest.data(), static_cast<unsigned int>(digest.size()));
}

#else

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : _context(std::make_unique<Context>()) {
  _context->md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(_context->md, EVP_sha256(), nullptr);
}

// Defined here, where Context is complete, because the header's unique_ptr cannot delete an
// incomplete type.
Sha256::~Sha256() {
  EVP_MD_CTX_free(_context->md);
}

void Sha256::Update(const void* data, size_t size) {
  EVP_DigestUpdate(_context->md, data, size);
}

std::string Sha256::FinishHex() {
  // The buffer has room for EVP's largest digest; length comes back as 32 for SHA-256, giving 64
  // digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(_context->md, digest, &length);
  return Hex(digest, length);
}

#endif

std::string Sha256Hex(std::string_view data) {
  Sha256 sha;
  sha.Update(data.data(), data.size());
  return sha.FinishHex();
}

}  // namespace pw
