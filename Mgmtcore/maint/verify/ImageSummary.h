// What an image file holds, in short, for one adapter family: the Sra
// record (kind of image, program type, the adapter type code its records
// name), read by one of three readers by the file's first word and the
// family's image layout. The verification compares it with the adapter's
// family (ImageSuitsFamily); an adapter whose VPD program-type list names
// the image takes it outright (fVerified 1).
#pragma once
#include <cstdint>
#include <cstdio>

#include "mgmtcore/rm_api.h"

namespace maint {

// Rsc_subtype values.
inline constexpr uint32_t kSubtypeAwc = 1;
inline constexpr uint32_t kSubtypeDwc = 2;
inline constexpr uint32_t kSubtypePrg = 4;
inline constexpr uint32_t kSubtypeBwc = 16;
inline constexpr uint32_t kSubtypeFwc = 32;

// word 0: Rsc_subtype << 16 | Rsc_progtype << 8 | 1; word 1: Hba_type << 8.
struct Sra {
  uint32_t word[2];
  uint32_t subtype() const { return word[0] >> 16; }
  uint32_t progtype() const { return (word[0] >> 8) & 0xFF; }
  uint32_t hbaType() const { return word[1] >> 8; }
};

// Program files (first word not an area header), positioned at the start.
uint32_t VerifyPrg(std::FILE* file, Sra* sra, uint32_t family, const char* vpdProgType, uint8_t* fVerified);
// Absolute images of the newer layout's families.
uint32_t VerifyMirrendalFile(std::FILE* file, int extKind, int imageFormat, uint32_t family, Sra* sra,
                             const char* vpdProgType, uint8_t* fVerified);
// Absolute images of the older families.
uint32_t GetLegacyAbsImageSra(std::FILE* file, Sra* sra, uint32_t family);
// The programs of an older image's load list: words 1-2 of its last
// function firmware, boot BIOS, SLI-1, SLI-2 and SLI-3 program into the
// five 8-byte slots of 'programs' (60 bytes); 1 when one was found.
uint32_t FindLoadListPrograms(std::FILE* file, uint8_t* areaHeader, uint8_t* programs);

// The summary of the file 'fileName' (opened first as 'repositoryName' when
// given): 0 or a management status or a reader's own image-layer code.
uint32_t RM_GetSra(const char* fileName, const char* repositoryName, uint32_t hbaType, Sra* sra,
                const char* vpdProgType, uint8_t* fVerified);

// Whether the family takes an image of that summary.
bool ImageSuitsFamily(uint32_t hbaType, const Sra& sra);

}  // namespace maint
