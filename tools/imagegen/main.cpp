// kvtimagegen: writes firmware image files for labs and tests.
//   kvtimagegen prg <type> <id> <file>           a program file (hex or decimal numbers)
//   kvtimagegen all <awc id> <dwc type> <dwc id> <file>
//                                                 a combined image: an AWC area and a DWC area of one program
//   kvtimagegen big <MiB> <file>                  a combined image of about that size (1 to 1024 MiB)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagegen/ImageGen.h"

namespace {
uint8_t Number(const char* text) { return static_cast<uint8_t>(std::strtoul(text, nullptr, 0)); }
// A whole number of MiB from 1 to 1024, else 0: a size outside the range (or
// no number at all) would shift past a size's bits, or write an area too
// short for its own id word.
size_t Mebibytes(const char* text) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && text[0] != '-' && n >= 1 && n <= 1024 ? static_cast<size_t>(n) : 0;
}
constexpr const char* kUsage =
    "usage: kvtimagegen prg <type> <id> <file> | all <awc id> <dwc type> <dwc id> <file> | big <MiB 1-1024> <file>\n";
// A wrong call: the usage on standard error, 2.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace imagegen;
  if (argc < 2) return Usage();
  const std::string kind = argv[1];
  if (argc == 2 && (kind == "--help" || kind == "-h" || kind == "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Bytes image;
  std::string path;
  if (kind == "prg" && argc == 5) {
    Program p;
    p.type = Number(argv[2]);
    p.id = Number(argv[3]);
    image = BuildProgram(p);
    path = argv[4];
  } else if (kind == "all" && argc == 6) {
    Program p;
    p.type = Number(argv[3]);
    p.id = Number(argv[4]);
    image = BuildCombined({AwcArea(Number(argv[2])), DwcArea({p})}, 1);
    path = argv[5];
  } else if (kind == "big" && argc == 4 && Mebibytes(argv[2]) != 0) {
    Area awc = AwcArea(0);
    awc.content.resize(Mebibytes(argv[2]) << 20, 0x11);
    image = BuildCombined({awc}, 1);
    path = argv[3];
  } else {
    return Usage();
  }
  if (!WriteFile(path, image)) {
    std::fprintf(stderr, "kvtimagegen: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
