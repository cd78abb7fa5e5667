#pragma once
// SHA-256 (OpenSSL's EVP interface; in the browser, Sha256Portable), as the lowercase hex text the catalog
// stores.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pw {

// Incremental digest, for data that arrives in pieces (a download).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  // The digest of everything given so far, as 64 lowercase hex digits. Ends the digest.
  std::string FinishHex();

 private:
  struct Context;
  std::unique_ptr<Context> _context;
};

std::string Sha256Hex(std::string_view data);

}  // namespace pw
