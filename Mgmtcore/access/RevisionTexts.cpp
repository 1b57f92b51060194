#include "access/RevisionTexts.h"

#include <cstdio>

#include "plat/text.h"

namespace kvtaccess {
namespace {

struct KindPrefix {
  uint8_t kind;
  const char* prefix;
};
constexpr KindPrefix kKindPrefixes[] = {
    {kProgramLoadImage, "Load "},
    {kProgramSli1Overlay, "SLI-1 Overlay "},
    {kProgramSli2Overlay, "SLI-2 Overlay "},
    {kProgramSli3Overlay, "SLI-3 Overlay "},
};

// Release letters by bits 4-5; 'x' shows its level only when it is not 0.
constexpr char kReleaseLetters[] = {'n', 'a', 'b', 'x'};

// Decimal digits of a number below 16 (the fields of a revision word).
void appendSmall(std::string& text, unsigned n) {
  if (n >= 10) text += '1';
  text += static_cast<char>('0' + n % 10);
}

}  // namespace

// Written digit by digit: an attribute list decodes several words, and a
// formatted print cost more than the rest of the decoding.
std::string RevisionText(uint32_t word) {
  const unsigned major = (word >> 12) & 0xF;
  const unsigned minor = (word >> 8) & 0xF;
  const unsigned subLevel = (word >> 6) & 0x3;
  const unsigned release = (word >> 4) & 0x3;
  const unsigned level = word & 0xF;
  std::string text;
  appendSmall(text, major);
  text += '.';
  appendSmall(text, minor);
  appendSmall(text, subLevel);
  if (release != 3 || level != 0) {
    text += kReleaseLetters[release];
    appendSmall(text, level);
  }
  return text;
}

const char* ProgramKindPrefix(uint8_t kind) {
  for (const KindPrefix& k : kKindPrefixes)
    if (k.kind == kind) return k.prefix;
  return "";
}

int FormatRevisionWord(const uint32_t* word, char* text, size_t size) {
  if (word == nullptr || text == nullptr) return 0;
  plat::copyText(text, size, RevisionText(*word));
  return 0;
}

int FormatRevisionNumber(const uint32_t* word, char* text, size_t size) { return FormatRevisionWord(word, text, size); }

void DecodeProgramRevision(const uint32_t* word, char* text, size_t size) {
  if (word == nullptr || text == nullptr) return;
  const uint32_t w = *word;
  if (ProgramKindOf(w) == 0 && (w & 0xFFC0) == 0) return;
  std::string decoded = ProgramKindPrefix(ProgramKindOf(w));
  decoded += RevisionText(w);
  plat::copyText(text, size, decoded);
}

}  // namespace kvtaccess
