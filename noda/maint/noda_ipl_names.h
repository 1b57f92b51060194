/* IPL file base names by IPL file number (maint/noda_ipl_names.c). */
#ifndef NODA_MAINT_NODA_IPL_NAMES_H
#define NODA_MAINT_NODA_IPL_NAMES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_IPL_VK3_LAST 113      /* VK3 numbers 1..113 */
#define NODA_IPL_KESTRUNE_SHIFT 142 /* Kestrune numbers above 255 index number - 142 */

/* The base name of table entry 'number', or null beyond the table. */
const char* NODA_ipl_base_name(uint32_t number);

#ifdef __cplusplus
}
#endif

#endif
