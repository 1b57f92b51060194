/* The diagnostics of a port's 10GBASE-T PHY (its BaseT10G group): the
 * cable test (time-domain reflectometry on the four pairs), the PHY
 * self-test and clearing the PHY's counters. */
#ifndef NODA_MAINT_NODA_BASET_H
#define NODA_MAINT_NODA_BASET_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TDR answer words: the pair statuses (4 bits a pair, A lowest), the four
 * lengths, the NVP used. */
#define NODA_TDR_SIZE 24
enum { NODA_TDR_STATUS = 0, NODA_TDR_LENGTHS = 4, NODA_TDR_NVP = 20 };
/* A pair whose status is this has no length estimate. */
#define NODA_TDR_NO_LENGTH 1
/* Self-test request words: port, test type, source pair, target pair. */
#define NODA_SELFTEST_SIZE 555
enum { NODA_SELFTEST_NOISE = 1, NODA_SELFTEST_NONLINEAR = 2, NODA_SELFTEST_CROSSTALK = 5 };
/* Statistics request: word 0 the port, bit 0 of word 1 clears. */
#define NODA_BASET_STATS_SIZE 112

int do_RunTDR(NODA_Node* object, NODA_Node* action, char* params);
int do_SelfTest(NODA_Node* object, NODA_Node* action, char* params);
int do_ClearCounters(NODA_Node* object, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
