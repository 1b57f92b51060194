/* Service actions that help find and inspect an adapter: port beaconing
 * and its BeaconState, the firmware's FAT data (FATDataValid, saving it to
 * a file, clearing it), and hexadecimal dumps of a port's transceiver page
 * and of a function's PCI configuration space. The dumps hand their text
 * back as the message of the last status (60 and 61). */
#ifndef NODA_MAINT_NODA_SERVICE_DATA_H
#define NODA_MAINT_NODA_SERVICE_DATA_H

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* FAT management payload: operation (1 size, 0 retrieve, 2 clear),
 * offset, length, buffer size, data from 16. Retrievals take at most
 * 64,000 bytes; the file leaves out the FAT's first 4 bytes. */
#define NODA_FAT_FIELDS 20u
#define NODA_FAT_DATA_AT 16u
#define NODA_FAT_CHUNK 64000u
#define NODA_FAT_HEADER 4u
enum { NODA_FAT_RETRIEVE = 0, NODA_FAT_QUERY_SIZE = 1, NODA_FAT_CLEAR = 2 };

/* Transceiver pages (2-wire addresses A0 and A2). */
#define NODA_TRANSCEIVER_A0 160u
#define NODA_TRANSCEIVER_A2 162u

int handle_BeaconState(NODA_Node* property, char* value, int mode);
int do_Beacon(NODA_Node* object, NODA_Node* action, char* params);
int handle_FATDataValid(NODA_Node* property, char* value, int mode);
int do_RetrieveFATData(NODA_Node* object, NODA_Node* action, char* params);
int do_ClearFATData(NODA_Node* object, NODA_Node* action, char* params);
int do_DumpTransceiverData(NODA_Node* object, NODA_Node* action, char* params);
int do_DumpiSCSIPCIConfigRegion(NODA_Node* object, NODA_Node* action, char* params);
int do_DumpNICPCIConfigRegion(NODA_Node* object, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
