/* The physical layer of a port: link status, PHY type, TX throttle of
 * FCoE ports, the 10GBASE-T diagnostics (read at most once every 10
 * seconds per port), the PHY's link-down reason and the cable's NVP. */
#ifndef NODA_PORTCFG_NODA_PHY_H
#define NODA_PORTCFG_NODA_PHY_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

int handle_PhysicalLinkStatus(NODA_Node* property, char* value, int mode);
int handle_PHYType(NODA_Node* property, char* value, int mode);
int handle_TXThrottle(NODA_Node* property, char* value, int mode);
int handle_10GbaseT_properties(NODA_Node* property, char* value, int mode);
int handle_PHYLinkDownReason(NODA_Node* property, char* value, int mode);
int handle_10baseT_nvpvalue(NODA_Node* property, char* value, int mode);

/* The 19 diagnostics of a BaseT10G group from a version-0 or version-1
 * statistics record; with neither they read "N/A". 'stamp_only' (no
 * record) records the refresh time after the "N/A"s. 0, or 1 when a
 * property is missing. */
int NODA_update_10GbaseT_properties(NODA_Node* group, const uint8_t* v0, const uint8_t* v1, int stamp_only);
/* The process clock of the 10-second throttle: its zero is the library's
 * first start in the process; later starts keep it and the refresh times. */
void NODA_start_10GbaseT_clock(void);
/* The clock and the refresh times as in a process that has not started
 * the library yet (tests run many such processes in one). */
void NODA_reset_10GbaseT_refresh(void);

#ifdef __cplusplus
}
#endif

#endif
