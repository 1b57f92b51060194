/* The seams of startup/noda_seams.h. Each names the part that fills it. */
#include "startup/noda_seams.h"

#include "engine/noda_log.h"

#define NOT_AVAILABLE()                                                                 \
  do {                                                                                  \
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:not available\n", __func__);        \
    return 1;                                                                           \
  } while (0)

/* Ports (NC-SI). */
int NODA_get_ncsi_attributes(NODA_Node* ncsi, NODA_Node* target, int create) {
  (void)ncsi, (void)target, (void)create;
  NOT_AVAILABLE();
}
