/* The driver interface library's storage services: LUN masking (in the
 * driver and in the filter driver's registry store), optimized-access
 * (OAS) LUNs (in the driver and in the driver's registry store), the
 * drivers' per-target I/O statistics, and raw control register and SLIM
 * access. Included by zdl/zdl.h. WWN pointers name 8 bytes in wire order. */
#ifndef ZDL_ZDL_STORAGE_H
#define ZDL_ZDL_STORAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- LUN masking ---- */

/* Mask word of ZDL_SetLunMask: a level, and bit 31 to mask (clear:
 * unmask). */
#define ZDL_LUNMASK_LEVEL_LUN 0x1u
#define ZDL_LUNMASK_LEVEL_TARGET 0x2u
#define ZDL_LUNMASK_LEVEL_HBA 0x4u
#define ZDL_LUNMASK_MASK 0x80000000u

/* Where a call works: the driver, the registry, or both (ZDL_SetLunMask). */
#define ZDL_LUNMASK_DRIVER 0u
#define ZDL_LUNMASK_REGISTRY 1u
#define ZDL_LUNMASK_BOTH 2u

/* Target key naming of ZDL_MoveRegLUNMask. */
#define ZDL_LUNMASK_BY_DID 1u
#define ZDL_LUNMASK_BY_WWPN 2u
#define ZDL_LUNMASK_BY_WWNN 4u

/* One LUN, 12 bytes. unmask: non-zero when the LUN is visible; from the
 * registry bit 0 the LUN itself is not masked, bit 1 its target is
 * unmasked as a whole, bit 2 the HBA is unmasked as a whole. */
typedef struct ZDL_LunEntry {
  uint32_t lunWord0; /* the LUN as the driver gives it */
  uint32_t lunWord1;
  uint16_t osLun;
  uint8_t state; /* 0 or 1 */
  uint8_t unmask;
} ZDL_LunEntry;

/* count: capacity in entries on the way in, the number of LUNs on the way
 * out (7: more than the list holds, filled as far as it goes). */
typedef struct ZDL_LunList {
  uint32_t count;
  ZDL_LunEntry entries[1];
} ZDL_LunList;

uint32_t ZDL_GetLunList(uint32_t board, const uint8_t* targetWwpn, uint32_t option, ZDL_LunList* list);
uint32_t ZDL_SetLunMask(uint32_t board, const uint8_t* targetWwpn, uint32_t type, uint32_t firstLun, uint32_t count,
                        uint32_t maskWord);
uint32_t ZDL_GetLunUnMaskbyHBA(uint32_t board, uint32_t option, uint32_t* flag);
uint32_t ZDL_GetLunUnMaskbyTarget(uint32_t board, const uint8_t* targetWwpn, uint32_t option, uint32_t* flag);
uint32_t ZDL_RescanLUNs(uint32_t board);
uint32_t ZDL_MoveRegLUNMask(uint32_t board, uint32_t source, uint32_t destination);

/* ---- optimized-access LUNs ---- */

#define ZDL_OAS_DRIVER 0u
#define ZDL_OAS_REGISTRY 1u

/* One OAS LUN of a pair, 40 bytes. */
typedef struct ZDL_OASLunEntry {
  uint64_t fcLun;
  uint64_t osLun;        /* 8: 0-65535 */
  uint8_t lunState;      /* 16: 1 when the LUN is present */
  uint8_t oasState;      /* 17: 1 optimized access on */
  uint8_t priority;      /* 18 */
  uint8_t reserved19;    /* 19: the driver's fourth flag byte (lists by WWPN) */
  uint8_t initiator[8];  /* 20 */
  uint8_t target[8];     /* 28 */
  uint32_t reserved36;
} ZDL_OASLunEntry;

/* count: capacity in entries on the way in, entries found on the way out
 * (7: more than the capacity; count tells how many are needed). */
typedef struct ZDL_OASLunList {
  uint32_t count;
  uint32_t reserved;
  ZDL_OASLunEntry entries[1];
} ZDL_OASLunList;

/* The record of ZDL_SetOASLunV2, 16 bytes. */
typedef struct ZDL_OASLunInfo {
  uint8_t version;  /* 1 */
  uint8_t oasState; /* 0 off, 1 on */
  uint8_t priority;
  uint8_t reserved[5];
  uint64_t lun; /* the low 32 bits go to the driver, the low 16 bits to the store */
} ZDL_OASLunInfo;

/* initiator null: every pair (ZDL_GetOASLunList only). */
uint32_t ZDL_GetOASLunList(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint32_t option,
                           ZDL_OASLunList* list);
uint32_t ZDL_SetOASLun(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint64_t lun, uint32_t option,
                       uint8_t state);
uint32_t ZDL_SetOASLunV2(uint32_t board, const ZDL_Wwn* initiator, const ZDL_Wwn* target, uint32_t option,
                         ZDL_OASLunInfo* info);

/* ---- statistics buckets ---- */

#define ZDL_SD_BUCKETS 20
#define ZDL_SD_TARGET_RECORD_BYTES 88
#define ZDL_SD_ERROR_BUCKET_NOTSET 13u

/* The granularity word itself (a granularity of 1, 12 or 18 cannot be told
 * from a failure). */
uint32_t ZDL_SD_Get_Granularity(void);
uint32_t ZDL_SD_Set_Bucket(uint16_t type, uint16_t searchType, uint32_t base, uint32_t step);
uint32_t ZDL_SD_Get_Bucket(uint16_t type, uint16_t* searchType, uint32_t* base, uint32_t* step,
                           uint64_t* buckets /* ZDL_SD_BUCKETS values */);
uint32_t ZDL_SD_Destroy_Bucket(uint16_t type);
/* portId: the board's physical port WWPN or one of its virtual ports. */
uint32_t ZDL_SD_Start_Data_Collection(uint32_t board, ZDL_Wwn portId, uint16_t type, uint32_t traced);
uint32_t ZDL_SD_Stop_Data_Collection(uint32_t board, ZDL_Wwn portId, uint16_t type);
uint32_t ZDL_SD_Reset_Data_Collection(uint32_t board, ZDL_Wwn portId, uint16_t type);
/* Records of ZDL_SD_TARGET_RECORD_BYTES each; *targetCount is the driver's
 * number of records, which may exceed what the buffer holds. */
uint32_t ZDL_SD_Get_Data(uint32_t board, ZDL_Wwn portId, uint16_t type, uint16_t* targetCount, uint32_t bufferSize,
                         void* buffer);

/* ---- control register and SLIM ---- */

/* 0, 1 bad board, SLIM count above 4096 or failed request, 2 null pointer,
 * else the driver's ReturnCode. */
uint32_t ZDL_ReadCtlReg(uint32_t board, uint32_t* value, uint32_t offset);
uint32_t ZDL_WriteCtlReg(uint32_t board, uint32_t* value, uint32_t offset);
uint32_t ZDL_ReadSlim(uint32_t board, void* buffer, uint32_t offset, uint32_t count);
uint32_t ZDL_WriteSlim(uint32_t board, void* buffer, uint32_t offset, uint32_t count);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZDL_LunEntry) == 12, "LUN entry");
static_assert(__builtin_offsetof(ZDL_LunList, entries) == 4, "LUN list entries");
static_assert(sizeof(ZDL_OASLunEntry) == 40, "OAS LUN entry");
static_assert(__builtin_offsetof(ZDL_OASLunEntry, initiator) == 20, "OAS LUN entry initiator");
static_assert(__builtin_offsetof(ZDL_OASLunList, entries) == 8, "OAS LUN list entries");
static_assert(sizeof(ZDL_OASLunInfo) == 16, "OAS LUN information");
#endif

#endif /* ZDL_ZDL_STORAGE_H */
