// Revision texts of adapter programs. A revision word packs the program
// kind (bits 24-31), major (12-15), minor (8-11), sub-level (6-7), release
// letter (4-5: n, a, b, x) and level (0-3): 0x00003215 reads "3.20a5".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvtaccess {

// Program kinds of the revision word's top byte.
enum ProgramKind : uint8_t {
  kProgramLoadImage = 2,
  kProgramBootBios = 3,
  kProgramSli1Overlay = 6,
  kProgramSli2Overlay = 7,
  kProgramSli3Overlay = 11,
};

inline uint8_t ProgramKindOf(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

// Room that always holds a decoded revision with its kind prefix.
inline constexpr size_t kRevisionTextRoom = 32;

// The revision text of a word ("3.20a5"; release x with level 0: "3.20").
std::string RevisionText(uint32_t word);
// The prefix of a program kind ("Load ", "SLI-2 Overlay ", ...; "" for the
// kinds without one).
const char* ProgramKindPrefix(uint8_t kind);

// Write the revision text into 'text' (room 'size', always terminated when
// size > 0), replacing its content; 0. FormatRevisionNumber gives the same
// text (the flash listing's name for it).
int FormatRevisionWord(const uint32_t* word, char* text, size_t size);
int FormatRevisionNumber(const uint32_t* word, char* text, size_t size);
// The kind's prefix and the revision text. Writes nothing for a null word
// pointer or a word of kind 0 whose major, minor and sub-level are all 0.
void DecodeProgramRevision(const uint32_t* word, char* text, size_t size);

}  // namespace kvtaccess
