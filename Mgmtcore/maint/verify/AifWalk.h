// The walk of an absolute image of the newer adapter families: every area
// is checked against the family rules, the adapter's VPD program-type list
// and, on 0xF180, the key-encryption-key identity of its signed parts. The
// walk only reads the file; it holds one area header and one program
// header at a time.
//
// fVerified: on entry the OEM flag (nonzero for an OEM adapter variant);
// on return 1 when the VPD list named the image, 2 when the adapter has a
// list that did not, 0 when it has none.
#pragma once
#include <cstdint>
#include <cstdio>

#include "verify/ImageFormat.h"

namespace maint {

// Extension kinds of an absolute image's name.
inline constexpr int kExtOther = 0;
inline constexpr int kExtAll = 1;
inline constexpr int kExtDwc = 2;
inline constexpr int kExtBwc = 3;
inline constexpr int kExtFwc = 4;

// One area, the file positioned just after its header: an image-layer
// code (1 when the position cannot be restored after a program walk).
uint32_t CheckAbsImageFile(uint32_t family, std::FILE* file, const AifHeader& area, const char* vpdProgType,
                           uint8_t* fVerified);

// A whole file: every area it holds (a name of one area's kind does not
// stop the download from writing more), then, for a combined file of image
// format 1, the whole-file checksum. A header cut by the file's end or an
// area running past it gives kImageFileEnded. *combined (kExtAll only): 1,
// 2 once the walk met a BWC area.
uint32_t CheckMirrendalImageFile(uint32_t family, int extKind, std::FILE* file, int imageFormat, uint32_t* combined,
                                 const char* vpdProgType, uint8_t* fVerified);

}  // namespace maint
