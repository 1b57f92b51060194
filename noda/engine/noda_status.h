/* The status message catalogue: one fixed message per catalogue code
 * (16 to 341), shared by every part of the library that records one. */
#ifndef NODA_ENGINE_NODA_STATUS_H
#define NODA_ENGINE_NODA_STATUS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_CATALOGUE_FIRST 16
#define NODA_CATALOGUE_LAST 341

/* Message of the busy status 14 (adapter or initialisation lock taken). */
#define NODA_BUSY_MESSAGE "Failed to execute command because adapter is in busy state."

/* The catalogue message of a code, or null for a code without one. */
const char* NODA_status_message(uint32_t code);
/* Sets the last status to the code and its catalogue message. */
void NODA_record_status(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
