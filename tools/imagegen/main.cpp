// kvtimagegen: writes firmware image files for labs and tests.
//   kvtimagegen prg <type> <id> <file>           a program file (hex or decimal numbers)
//   kvtimagegen all <awc id> <dwc type> <dwc id> <file>
//                                                 a combined image: an AWC area and a DWC area of one program
//                                                 (the older FC adapters: all 120 2 9)
//   kvtimagegen grp <file>                        a flash-object firmware file of the 16Gb and 32Gb FC adapters
//   kvtimagegen big <MiB> <file>                  a combined image of about that size (1 to 1024 MiB)
// The programs carry their version text, so the flash load list describes them.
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
    "usage: kvtimagegen prg <type> <id> <file> | all <awc id> <dwc type> <dwc id> <file> | grp <file>\n"
    "                   | big <MiB 1-1024> <file>\n";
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
    image = BuildProgram(VersionedProgram(Number(argv[2]), Number(argv[3])));
    path = argv[4];
  } else if (kind == "all" && argc == 6) {
    image = BuildCombined({AwcArea(Number(argv[2])), DwcArea({VersionedProgram(Number(argv[3]), Number(argv[4]))})}, 1);
    path = argv[5];
  } else if (kind == "grp" && argc == 3) {
    // The image header the flash-object adapters take (type one, kind F7A2).
    image = ImageHeaderFile(0xFEAA0001, 0xF7A2, 4096);
    path = argv[2];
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
