/* Targets and portals entered by hand: AddTarget and DeleteTarget of a
 * LogicalHBA, AddTargetPortal and DeleteTargetPortal of a Target. An add
 * creates the instances, records the portal in savetgt.txt and registers
 * a persistent login, then mirrors the sessions the firmware reports; a
 * delete is refused while a session to the target (or portal) is logged
 * in, and otherwise removes persistent logins, file lines and instances. */
#ifndef NODA_ISCSI_NODA_STATIC_TARGETS_H
#define NODA_ISCSI_NODA_STATIC_TARGETS_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TargetName (refused with 30 unless a valid iSCSI name; stored in lower
 * case), IPAddress, PortNumber (default 3260), BootTarget. 0 or 1: 21 a
 * target of that name exists, 175 the 128 targets of generations 2 and 3
 * are taken, 330 IPv6 there, 306 the boot TLV failed; a portal line that
 * cannot be written fails it with nothing left. */
int do_AddTarget(NODA_Node* logical_hba, NODA_Node* action, char* params);
/* InstanceNumber. 0, 1 (20 no such target, 34 a session logged in), or
 * the deletion's status. */
int do_DeleteTarget(NODA_Node* logical_hba, NODA_Node* action, char* params);
/* IPAddress, PortNumber (default 3260). 0 or 1 (214 the portal exists,
 * 330 IPv6 on generations 2 and 3); a line that cannot be written fails
 * it with the portal deleted. */
int do_AddTargetPortal(NODA_Node* target, NODA_Node* action, char* params);
/* InstanceNumber. 0, 1 (20 no such portal, 34 a session to it logged in),
 * or the deletion's status. */
int do_DeleteTargetPortal(NODA_Node* target, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
