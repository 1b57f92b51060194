/* SendTargets discovery portals: the SendTargetPortal instances of a
 * logical HBA's Discovery group and their savestp.txt lines (added,
 * deleted, refreshed from the file, recreated at start-up), and the
 * discovery itself: a discovery session to the portal, the SendTargets
 * text request, the targets of the answer imported, the session logged
 * out again. */
#ifndef NODA_ISCSI_NODA_SENDTARGETS_H
#define NODA_ISCSI_NODA_SENDTARGETS_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* IPAddress (an IPv6 text kept whole, in full form), PortNumber. 0 or 1:
 * 22 the portal exists, 46 the logical HBA is disabled, 330 IPv6 on
 * generations 2 and 3; a line that cannot be written fails it with the
 * new instance deleted. */
int do_AddSendTargetPortal(NODA_Node* discovery, NODA_Node* action, char* params);
/* InstanceNumber. 0; 1 (20 no such portal, or its lines could not be
 * removed: the instance stays). */
int do_DeleteSendTargetPortal(NODA_Node* discovery, NODA_Node* action, char* params);
/* TargetName (optional). 46 when the logical HBA is disabled, else
 * discover_targets. */
int do_DiscoverTargets(NODA_Node* portal, NODA_Node* action, char* params);
/* A discovery through the portal. 0; 1 for a missing node, a refused name
 * (30), a portal without its savestp.txt line (no last status); the
 * refused fill of the login parameters (nothing sent); the login's status
 * (no logout); otherwise the first failure of the list requests (131) and
 * the logout, the session always logged out. */
int discover_targets(NODA_Node* portal, NODA_Node* action, char* params);
/* 0 when savestp.txt has a line of LogicalHBA0 of the function with that
 * address and port (letter case ignored), else 1. */
int NODA_sync_stp_with_file(NODA_Node* adapter, NODA_Node* function, NODA_Node* portal, NODA_Node* logical_hba,
                            const char* address, const char* port);
/* Refresh of a Discovery group: instances without their line go, lines
 * without an instance make one. 0; 1 when a portal cannot be read. */
int group_Discovery(NODA_Node* discovery);
/* At start-up: a SendTargetPortal for each savestp.txt line of the
 * logical HBA ('prefix' its key). 0; 1 without the file or when a portal
 * cannot be made. */
int NODA_set_stp_loginopts_prop(const char* prefix, NODA_Node* logical_hba);

#ifdef __cplusplus
}
#endif

#endif
