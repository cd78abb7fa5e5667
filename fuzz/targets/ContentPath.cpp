// The content path rules: which catalog paths are safe, and their URL form.
#include "platform/assets/ContentPath.h"
#include "fuzz/FuzzTarget.h"

PW_FUZZ_TARGET(contentpath) {
  const std::string path = pw::fuzz::Text(data, size);
  auto valid = pw::ValidateContentPath(path);
  // The encoder and the extension reader run before the verdict is looked at, so they also meet
  // paths the rules refuse.
  const std::string encoded = pw::PercentEncodePath(path);
  const std::string extension = pw::LowerExtension(path);
  PW_FUZZ_CHECK(extension.size() <= path.size(), "an extension longer than the path");
  if (!valid) return 0;
  PW_FUZZ_CHECK(!path.empty() && path.front() != '/', "an empty or absolute path was accepted");
  PW_FUZZ_CHECK(path.find('\0') == std::string::npos && path.find('\\') == std::string::npos,
                "a NUL or backslash was accepted");
  // The added slashes let one search find a parent step at either end too: ".." becomes "/../" and
  // is caught, while "a..b" becomes "/a..b/" and passes.
  PW_FUZZ_CHECK(("/" + path + "/").find("/../") == std::string::npos, "a parent step was accepted");
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7f).
  for (char c : encoded)
    PW_FUZZ_CHECK(c > 0x20 && c < 0x7f && c != '?' && c != '#',
                  "the URL form holds a character a URL cannot");
  return 0;
}
