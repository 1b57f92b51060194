/* Start-up steps that later parts of the library fill. Until then each is
 * a seam here that traces "<name>:not available" and answers 1, so the
 * start-up goes on past it as past any failing step. An area that builds
 * one removes it from noda_seams.c and declares it in its own header,
 * with the signature below. */
#ifndef NODA_STARTUP_NODA_SEAMS_H
#define NODA_STARTUP_NODA_SEAMS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* NC-SI attributes of the NCSI group; with 'create' the two configuration
 * groups below it first. */
int NODA_get_ncsi_attributes(NODA_Node* ncsi, NODA_Node* target, int create);

#ifdef __cplusplus
}
#endif

#endif
