/* The driver interface library's driver events: the driver's dump regions,
 * dump and temperature events that threads of the library poll, RSCN events
 * of a board's physical and virtual ports, and the drivers' WMI events by
 * category and sub-category. Included by zdl/zdl.h.
 *
 * Callbacks run on threads of the library, with no lock of the library
 * held, one at a time for one registration. None runs once the
 * unregistration that ends its registration has returned (an unregistration
 * made inside a callback returns at once; that callback is the last). */
#ifndef ZDL_ZDL_EVENTS_H
#define ZDL_ZDL_EVENTS_H

#include <stdint.h>

#include "zdl/zdl_fabric.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- driver dump regions ---- */

/* Region 0 to 7. With *length 0 the region's size in bytes comes back in
 * *length; otherwise up to *length bytes are read into the buffer and
 * *length is set to the bytes delivered. 0; 1 bad board, port-driver board,
 * no memory or failed device request; 2 region above 7; otherwise the
 * driver's ReturnCode. */
int ZDL_GetDriverDumpRegion(uint32_t board, uint32_t region, uint8_t* buffer, uint32_t* length);

/* ---- driver events ---- */

/* Event masks of ZDL_RegisterForEvent. */
#define ZDL_EVENT_PORT_RSCN 0x02u   /* RSCNs of the board's physical port */
#define ZDL_EVENT_DRIVER_DUMP 0x10u /* the driver has a dump (polled every 30 s) */
#define ZDL_EVENT_TEMPERATURE 0x20u /* temperature events (polled every 5 s) */
#define ZDL_EVENT_VPORT_RSCN 0x40u  /* RSCNs of the board's virtual ports */

/* Temperature event types. */
#define ZDL_TEMPERATURE_CRITICAL 1u
#define ZDL_TEMPERATURE_WARNING 2u
#define ZDL_TEMPERATURE_NORMAL 3u

/* The callback of a registration in the form of its mask; it is passed as
 * ZDL_DriverEventCallback. RSCN pages are valid during the call only; the
 * byte count is the page count times 4, at most the registration's output
 * size. */
typedef void (*ZDL_DriverEventCallback)(void);
typedef void (*ZDL_DumpEventCallback)(uint32_t board);
typedef void (*ZDL_TemperatureEventCallback)(uint32_t board, uint32_t type, uint32_t temperature);
typedef void (*ZDL_RscnEventCallback)(uint32_t board, const uint8_t* pages, uint32_t bytes);
typedef void (*ZDL_VPortRscnEventCallback)(uint32_t board, ZDL_Wwn wwpn, const uint8_t* pages, uint32_t bytes);

/* The event id (non-zero), or 0 when nothing was registered. A mask the
 * board already has returns that registration's id. outSz (8 to 1024) is
 * the largest RSCN payload taken; type is traced only. A temperature event
 * pending at registration is called back before the call returns. */
uint32_t ZDL_RegisterForEvent(uint32_t board, uint32_t mask, uint32_t type, uint32_t outSz,
                              ZDL_DriverEventCallback callback, uint32_t context);
/* 0, also for a registration already ended; 1 for a bad board or an id
 * that names no registration slot of the board. Id 0 ends every
 * registration of the board. */
uint32_t ZDL_unRegisterForEvent(uint32_t board, uint32_t eventId);

/* ---- WMI events of the drivers ---- */

/* Categories; a sub-category is one bit from 1 to 64 (ELS below 64, fabric
 * and board below 8, SCSI below 128). */
#define ZDL_SD_CATEGORY_ELS 1u
#define ZDL_SD_CATEGORY_FABRIC 2u
#define ZDL_SD_CATEGORY_SCSI 4u
#define ZDL_SD_CATEGORY_BOARD 8u
#define ZDL_SD_ELS_RSCN 32u

/* What a callback receives, valid during the call only. The payload is
 * length - 12 bytes: a simple event's data bytes, or for an RSCN (ELS
 * sub-category 32) a ZDL_RscnEventBlock followed by 12 bytes without data
 * (length = RSCN bytes + 40). */
typedef struct ZDL_SdEventData {
  uint32_t reserved0; /* 0 */
  uint32_t length;
  void* rest;         /* points at reserved1 */
  uint32_t reserved1; /* 0 */
  uint8_t* payload;
} ZDL_SdEventData;

typedef struct ZDL_RscnEventBlock {
  uint32_t version; /* 0 */
  uint8_t wwpn[8];  /* the port the RSCN reached */
  uint32_t pageCount;
  uint8_t pages[4]; /* pageCount x 4 bytes */
} ZDL_RscnEventBlock;

/* The port WWN is the registered one (for a board event, each registered
 * port of the board in turn). */
typedef void (*ZDL_SdEventCallback)(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t subCategory,
                                    void* context, ZDL_SdEventData* data);

/* 0 with *handle set; 1 the WMI connection, the driver's switch or the
 * subscription failed; 3 bad board, node WWN of the port or its adapter
 * instance not found; 6 bad category; 7 bad sub-category; 9 the port has
 * it already; 11 a null callback, handle or context; 12 no memory; 18 the
 * library is not initialised. The port is the board's physical port or one
 * of its virtual ports. While the port keeps a registration on the board,
 * a category and sub-category registered again get the same handle. */
uint32_t ZDL_SD_RegisterForEvent(uint32_t board, ZDL_Wwn wwpn, uint32_t category, uint32_t subCategory,
                                 void* context, uint32_t* handle, ZDL_SdEventCallback callback);
/* 0; 1 bad board or the driver's switch failed; 3 node WWN not found; 4
 * the handle belongs to another port; 10 the handle is not registered any
 * more; 14 nothing is registered, or the handle names nothing; 18 the
 * library is not initialised. */
uint32_t ZDL_SD_unRegisterForEvent(uint32_t board, ZDL_Wwn wwpn, uint32_t handle);

/* Ask the driver to raise an event of the board's port: 0 when the request
 * was carried (whatever the driver answered), 1 for a bad board or a failed
 * device request. */
uint32_t ZDL_forceWMIEvent(uint32_t board, uint32_t category, uint32_t subCategory);

#ifdef __cplusplus
} /* extern "C" */

static_assert(__builtin_offsetof(ZDL_RscnEventBlock, pageCount) == 12, "RSCN block page count");
static_assert(__builtin_offsetof(ZDL_RscnEventBlock, pages) == 16, "RSCN block pages");
#endif

#endif /* ZDL_ZDL_EVENTS_H */
