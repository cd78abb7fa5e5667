// A content tool of its own, linked from an installed tree with the content component only: validates the
// installed sample content root (argv[1]) as `pitchwalk content validate` does.
#include <iostream>
#include <sstream>

#include "content/Validate.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ostringstream report;
  const int code = pw::ValidateContent(argv[1], report);
  std::cout << "content: " << (code == 0 ? "valid" : "invalid:\n" + report.str()) << '\n';
  return code;
}
