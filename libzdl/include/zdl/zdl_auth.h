/* DH-CHAP authentication of the driver interface library: configurations
 * and passwords of a (local entity, remote entity) pair, kept in the driver
 * and, so that they survive a restart, in the registry; switching
 * authentication on (which replays the stored pairs) and off; the state of
 * a pair. Included by zdl/zdl.h. WWNs are 8 bytes in wire order. */
#ifndef ZDL_ZDL_AUTH_H
#define ZDL_ZDL_AUTH_H

#include <stdint.h>

#include "zdl/zdl_fabric.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Board argument flags of ZDL_SetAuthConfig and ZDL_SetAuthPassword: the
 * board number is the low 28 bits; bit 31 writes the driver only. */
#define ZDL_AUTH_BOARD_MASK 0x0FFFFFFFu
#define ZDL_AUTH_DRIVER_ONLY 0x80000000u
/* A password entry of this type is left unchanged and not stored. */
#define ZDL_AUTH_PASSWORD_UNCHANGED 3u
#define ZDL_AUTH_PASSWORD_ROOM 128u

typedef struct ZDL_AuthPasswordEntry {
  uint16_t length; /* bytes, at most 128 */
  uint16_t type;
  uint8_t password[128];
} ZDL_AuthPasswordEntry;

typedef struct ZDL_AuthPasswords {
  ZDL_AuthPasswordEntry local;
  ZDL_AuthPasswordEntry remote;
} ZDL_AuthPasswords;

/* The 24 bytes that travel to and from the driver unchanged. */
typedef struct ZDL_AuthCfg {
  uint16_t authTimeOut;
  uint8_t authMode;
  uint8_t flags; /* bit 0 bidirect */
  uint8_t authPrior[4];
  uint8_t hashPrior[4];
  uint8_t grpPrior[8];
  uint32_t rauthTimer;
} ZDL_AuthCfg;

typedef struct ZDL_AuthConfig {
  uint8_t localWwpn[8];
  uint8_t remoteWwpn[8];
  ZDL_AuthCfg cfg;
} ZDL_AuthConfig;

typedef struct ZDL_AuthPassword {
  uint8_t localWwpn[8];
  uint8_t remoteWwpn[8];
  ZDL_AuthPasswords current;
  ZDL_AuthPasswords newPasswords;
} ZDL_AuthPassword;

typedef struct ZDL_AuthStatus {
  uint8_t localWwpn[8];
  uint8_t remoteWwpn[8];
  uint8_t state[5]; /* 16 */
  uint8_t flags;    /* 21: bits 0-1 from the driver, the others kept */
  uint8_t reserved[2];
  uint32_t value24;
  uint32_t value28;
} ZDL_AuthStatus;

/* count: capacity on the way in, number of configured remote entities on
 * the way out; remote WWPNs follow. */
typedef struct ZDL_AuthConfigList {
  uint32_t count;
  uint8_t remoteWwpn[1][8];
} ZDL_AuthConfigList;

uint32_t ZDL_GetAuthConfig(uint32_t board, ZDL_AuthConfig* config);
uint32_t ZDL_SetAuthConfig(uint32_t board, ZDL_AuthConfig* config, ZDL_AuthPasswordEntry* currentPassword);
uint32_t ZDL_DeleteAuthConfig(uint32_t board, ZDL_Wwn localWwpn, ZDL_Wwn remoteWwpn,
                              ZDL_AuthPasswordEntry* currentPassword);
uint32_t ZDL_GetAuthPassword(uint32_t board, ZDL_AuthPassword* password);
uint32_t ZDL_SetAuthPassword(uint32_t board, ZDL_AuthPassword* password);
uint32_t ZDL_InitiateAuthentication(uint32_t board, ZDL_Wwn localWwpn, ZDL_Wwn remoteWwpn);
uint32_t ZDL_EnableAuthentication(uint32_t board);
uint32_t ZDL_DisableAuthentication(uint32_t board);
uint32_t ZDL_GetAuthStatus(uint32_t board, ZDL_AuthStatus* status);
uint32_t ZDL_GetAuthConfigList(uint32_t board, ZDL_Wwn portWwpn, ZDL_AuthConfigList* list);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ZDL_AuthPasswordEntry) == 132, "password entry");
static_assert(sizeof(ZDL_AuthCfg) == 24, "authentication configuration block");
static_assert(sizeof(ZDL_AuthConfig) == 40, "configuration record");
static_assert(sizeof(ZDL_AuthPassword) == 544, "password record");
static_assert(__builtin_offsetof(ZDL_AuthPassword, newPasswords) == 280, "new passwords");
static_assert(sizeof(ZDL_AuthStatus) == 32, "status record");
#endif

#endif /* ZDL_ZDL_AUTH_H */
