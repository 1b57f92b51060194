/* The login request the firmware receives for a login, a persistent
 * session and a discovery session (1,420 bytes), the 600-byte login
 * parameter block inside it with its defaults, the fill of that block from
 * a login-options group and its CHAP values, and the address rule of the
 * request. */
#ifndef NODA_ISCSI_NODA_LOGIN_H
#define NODA_ISCSI_NODA_LOGIN_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* NODA_LoginRequest: offsets of its little-endian fields. */
#define NODA_LOGIN_REQUEST_SIZE 1420
enum {
  NODA_LR_TARGET_NAME = 0,      /* char[224] */
  NODA_LR_ADDRESS_SIZE = 224,   /* u16, always 24 */
  NODA_LR_ADDRESS_TYPE = 227,   /* u8: 1 IPv4, 16 IPv6 */
  NODA_LR_ADDRESS = 228,        /* u8[16] */
  NODA_LR_PORT = 248,           /* u16 */
  NODA_LR_FLAGS = 508,          /* u32 */
  NODA_LR_ETO = 520,            /* i32 */
  NODA_LR_ISID = 524,           /* u16 */
  NODA_LR_PARAMS = 528,         /* login parameter block, 600 bytes */
  NODA_LR_INITIATOR_NAME = 1128, /* char[224] */
  NODA_LR_INITIATOR_ALIAS = 1352, /* char[32] */
  NODA_LR_RESERVED_A = 1398,    /* u16 0xFFFF */
  NODA_LR_RESERVED_B = 1400     /* u16 0xFFFF */
};
#define NODA_LR_NAME_SIZE 224
#define NODA_LR_ALIAS_SIZE 32
#define NODA_LR_ADDRESS_RECORD 24
#define NODA_LR_FLAG_LOGIN 0x01u       /* a normal login */
#define NODA_LR_FLAG_PERSISTENT 0x40u
#define NODA_LR_FLAG_BOOT 0x100u

/* The login parameter block: offsets and its size. */
#define NODA_LOGIN_PARAMS_SIZE 600
enum {
  NODA_LP_FLAGS = 0, /* bit 0 InitialR2T, 1 ImmediateData, 2 DataPDUInOrder, 3 DataSequenceInOrder */
  NODA_LP_ERROR_RECOVERY = 1,
  NODA_LP_FIRST_BURST = 4,
  NODA_LP_MAX_BURST = 8,
  NODA_LP_MAX_CONNECTIONS = 12,
  NODA_LP_MAX_R2T = 14,
  NODA_LP_TIME2WAIT = 16,
  NODA_LP_TIME2RETAIN = 18,
  NODA_LP_CONNECTION_PART = 20,
  NODA_LP_HEADER_DIGEST = 21,
  NODA_LP_DATA_DIGEST = 22,
  NODA_LP_MAX_RECV_SEGMENT = 24,
  NODA_LP_SECOND_SEGMENT = 28,
  NODA_LP_TCP_MSS = 32,
  NODA_LP_TCP_WINDOW = 36,
  NODA_LP_CHAP = 40,
  NODA_LP_MUTUAL_CHAP = 44,
  NODA_LP_INITIATOR_CHAP_NAME = 48, /* char[256] */
  NODA_LP_INITIATOR_SECRET = 304,   /* u8[16] */
  NODA_LP_TARGET_CHAP_NAME = 320,   /* char[256] */
  NODA_LP_TARGET_SECRET = 576,      /* u8[16] */
  NODA_LP_INITIATOR_NAME_LENGTH = 592,
  NODA_LP_INITIATOR_SECRET_LENGTH = 594,
  NODA_LP_TARGET_NAME_LENGTH = 596,
  NODA_LP_TARGET_SECRET_LENGTH = 598
};
#define NODA_LP_CHAP_NAME_SIZE 256
#define NODA_LP_SECRET_SIZE 16
#define NODA_LP_R2T 0x01u
#define NODA_LP_IMMEDIATE_DATA 0x02u

/* The process-wide defaults (a constant); callers copy them. */
const uint8_t* NODA_default_login_params(void);

/* Fills 'block' (600 bytes, defaults copied in first) from a
 * login-options group and its Authentication group. 0; 1 without an
 * Authentication group (block unchanged); the status of the first failed
 * read of DataDigest, HeaderDigest, InitialR2T or ImmediateData; 8 for a
 * CHAP secret longer than 16 bytes (last status names the secret and its
 * length rule; the secret is never cut, so the caller sends nothing). */
int NODA_fill_login_params(NODA_Node* login_options, uint8_t* block);

/* The address of a login request from a portal text: IPv6 when it holds a
 * ':' (expanded to full form first), else four dotted decimal numbers.
 * 0 with the type (1 or 16) and 16 bytes; 1 for a text that is neither. */
int NODA_pack_login_address(const char* text, uint8_t* type, uint8_t bytes[16]);

#ifdef __cplusplus
}
#endif

#endif
