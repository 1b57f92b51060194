/* The exported NODA_ functions. */
#include "engine/noda_log.h"
#include "noda/noda.h"

NODA_EXPORT uint32_t NODA_get_last_status(uint32_t* code, char* message) {
  NODA_read_last_status(code, message);
  return NODA_STATUS_SUCCESS;
}
