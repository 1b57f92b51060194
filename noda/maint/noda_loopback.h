/* The network loopback and host-to-controller DMA tests of a controller's
 * Diagnostics group: a port pair enters a loopback type, a pattern is sent
 * through the loop, the port leaves it again; the DMA test moves a pattern
 * to controller memory and back. The loopback state lives in the adapter:
 * the library asks it every time. */
#ifndef NODA_MAINT_NODA_LOOPBACK_H
#define NODA_MAINT_NODA_LOOPBACK_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loopback types on the wire; NONE: no loopback mode set. */
enum {
  NODA_LOOPBACK_MAC = 0,
  NODA_LOOPBACK_PHY = 1,
  NODA_LOOPBACK_ONE_PORT = 2,
  NODA_LOOPBACK_TWO_PORT = 3,
  NODA_LOOPBACK_NONE = 255
};
/* Set-mode request: source, destination, type, state (1 enter, 0 leave). */
#define NODA_LOOPBACK_MODE_SIZE 4
/* Test request, returned in place. */
#define NODA_LOOPBACK_TEST_SIZE 28
enum {
  NODA_LOOPBACK_TYPE = 0,      /* u32; answer: test status */
  NODA_LOOPBACK_COUNT = 4,     /* u32 loop count; answer: packets sent */
  NODA_LOOPBACK_PATTERN = 8,   /* u64; answer at 8: packets received */
  NODA_LOOPBACK_SOURCE = 16,   /* u32; answer: ticks */
  NODA_LOOPBACK_DEST = 20,     /* u32 */
  NODA_LOOPBACK_BYTES = 24     /* u32 */
};
enum { NODA_LOOPBACK_SENT = 4, NODA_LOOPBACK_RECEIVED = 8, NODA_LOOPBACK_TICKS = 16 };
#define NODA_MAC_LOOPBACK_MOST_BYTES 4056
/* DMA test record, returned in place. */
#define NODA_DMA_TEST_SIZE 8208
#define NODA_DMA_BUFFER_SIZE 4096
enum { NODA_DMA_PATTERN = 0, NODA_DMA_BYTES = 8, NODA_DMA_SEND_ERROR = 12, NODA_DMA_SEND = 16, NODA_DMA_RECEIVE = 4112 };
/* Functionalities bit of the controller attributes: PHY loopback. */
#define NODA_ATTRIB_FUNCTIONALITIES 416
#define NODA_FUNCTIONALITY_PHY_LOOPBACK 0x100u
#define NODA_CONTROLLER_ATTRIBS_SIZE 540

/* The result of a loopback test's status word: 0, or 1 with its status
 * recorded. */
int set_loopback_test_status(uint32_t word);

/* The results of a test as the Diagnostics group shows them, computed in
 * 64 bits (long tests would overflow 32); counts the firmware reports
 * beyond the loops asked for are 0, never negative. */
typedef struct NODA_TestResults {
  int64_t test_cycles, complete_cycles, error_cycles;
  int64_t send_errors, receive_errors, complete_count;
} NODA_TestResults;
void NODA_compute_test_results(uint32_t loops, int64_t send_errors, int64_t receive_errors, int64_t ticks,
                               NODA_TestResults* out);

int do_EnterLoopBackMode(NODA_Node* object, NODA_Node* action, char* params);
int do_ExitLoopBackMode(NODA_Node* object, NODA_Node* action, char* params);
int do_NetworkLoopBackTest(NODA_Node* object, NODA_Node* action, char* params);
int do_HostToDDRDMATest(NODA_Node* object, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
