#include "iscsi/noda_login.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_log.h"
#include "engine/noda_value.h"
#include "iscsi/noda_targets.h"

static void put_u16(uint8_t* at, uint16_t v) { memcpy(at, &v, sizeof v); }
static void put_u32(uint8_t* at, uint32_t v) { memcpy(at, &v, sizeof v); }

/* The defaults, little-endian, as a constant: logins on other adapters
 * copy them from other threads at the same time. */
static const uint8_t k_defaults[NODA_LOGIN_PARAMS_SIZE] = {
    [NODA_LP_FLAGS] = 0x0F,
    [NODA_LP_FIRST_BURST + 1] = 0x20,      /* 8192 */
    [NODA_LP_MAX_BURST + 2] = 0x04,        /* 262144 */
    [NODA_LP_MAX_CONNECTIONS] = 1,
    [NODA_LP_MAX_R2T] = 1,
    [NODA_LP_TIME2WAIT] = 2,
    [NODA_LP_TIME2RETAIN] = 20,
    [NODA_LP_MAX_RECV_SEGMENT + 2] = 0x01, /* 65536 */
    [NODA_LP_SECOND_SEGMENT + 2] = 0x01,   /* 65536 */
    [NODA_LP_TCP_WINDOW] = 0x80,           /* 16000 */
    [NODA_LP_TCP_WINDOW + 1] = 0x3E,
    [NODA_LP_INITIATOR_SECRET] = ' ',
    [NODA_LP_TARGET_SECRET] = ' ',
};

const uint8_t* NODA_default_login_params(void) { return k_defaults; }

static void read_or_empty(NODA_Node* group, const char* name, char out[NODA_VALUE_SIZE]) {
  out[0] = '\0';
  if (NODA_get_child_property(group, name, out) != 0) out[0] = '\0';
}

static void fill_name(uint8_t* block, int at, int length_at, const char* name) {
  const size_t n = strnlen(name, NODA_LP_CHAP_NAME_SIZE);
  memset(block + at, 0, NODA_LP_CHAP_NAME_SIZE);
  memcpy(block + at, name, n);
  put_u16(block + length_at, (uint16_t)n);
}

/* A secret as text (its characters) or "0x" + hex digits (its bytes).
 * 0, or 8 with the last status when it would not fit the 16 bytes. */
static int fill_secret(uint8_t* block, int at, int length_at, const char* property, const char* secret) {
  const size_t n = strlen(secret);
  const int hex = n >= 2 && secret[0] == '0' && (secret[1] == 'x' || secret[1] == 'X');
  const size_t bytes = hex ? (n - 2) / 2 : n;
  if (bytes > NODA_LP_SECRET_SIZE) {
    NODA_set_last_status_fmt(NODA_STATUS_INVALID_NUM_CHARS, "%s: Number of characters should be from %s.", property,
                             hex ? "24 to 32" : "12 to 16");
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: %s of %u bytes refused\n", __func__, property, (unsigned)bytes);
    return NODA_STATUS_INVALID_NUM_CHARS;
  }
  memset(block + at, 0, NODA_LP_SECRET_SIZE);
  if (hex)
    NODA_hex_to_bytes(secret + 2, n - 2, block + at);
  else
    memcpy(block + at, secret, n);
  put_u16(block + length_at, (uint16_t)bytes);
  return 0;
}

int NODA_fill_login_params(NODA_Node* login_options, uint8_t* block) {
  NODA_Node* auth = login_options ? NODA_find_child(login_options, "Authentication", NODA_KIND_GROUP) : NULL;
  if (!auth || !block) return 1;
  char text[NODA_VALUE_SIZE];
  read_or_empty(auth, "AuthenticationMethod", text);
  if (strcasecmp(text, "One-Way CHAP") == 0 || strcasecmp(text, "Mutual CHAP") == 0) block[NODA_LP_CHAP] = 1;
  if (strcasecmp(text, "Mutual CHAP") == 0) put_u32(block + NODA_LP_MUTUAL_CHAP, 1);
  read_or_empty(auth, "InitiatorCHAPName", text);
  fill_name(block, NODA_LP_INITIATOR_CHAP_NAME, NODA_LP_INITIATOR_NAME_LENGTH, text);
  read_or_empty(auth, "TargetCHAPName", text);
  fill_name(block, NODA_LP_TARGET_CHAP_NAME, NODA_LP_TARGET_NAME_LENGTH, text);
  read_or_empty(auth, "InitiatorSecret", text);
  int status = fill_secret(block, NODA_LP_INITIATOR_SECRET, NODA_LP_INITIATOR_SECRET_LENGTH, "InitiatorSecret", text);
  if (status == 0) {
    read_or_empty(auth, "TargetSecret", text);
    status = fill_secret(block, NODA_LP_TARGET_SECRET, NODA_LP_TARGET_SECRET_LENGTH, "TargetSecret", text);
  }
  memset(text, 0, sizeof text);
  if (status != 0) return status;

  /* The four options, in this order; the first that cannot be read ends
   * the fill. */
  if ((status = NODA_get_child_property(login_options, "DataDigest", text)) != 0) return status;
  block[NODA_LP_DATA_DIGEST] = strcasecmp(text, "CRC32C") == 0;
  if ((status = NODA_get_child_property(login_options, "HeaderDigest", text)) != 0) return status;
  block[NODA_LP_HEADER_DIGEST] = strcasecmp(text, "CRC32C") == 0;
  if ((status = NODA_get_child_property(login_options, "InitialR2T", text)) != 0) return status;
  if (strcasecmp(text, "Yes") == 0)
    block[NODA_LP_FLAGS] |= NODA_LP_R2T;
  else
    block[NODA_LP_FLAGS] &= (uint8_t)~NODA_LP_R2T;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "ir2t = %d\n", block[NODA_LP_FLAGS] & NODA_LP_R2T);
  if ((status = NODA_get_child_property(login_options, "ImmediateData", text)) != 0) return status;
  if (strcasecmp(text, "Yes") == 0)
    block[NODA_LP_FLAGS] |= NODA_LP_IMMEDIATE_DATA;
  else
    block[NODA_LP_FLAGS] &= (uint8_t)~NODA_LP_IMMEDIATE_DATA;
  return 0;
}

/* Four decimal numbers 0-255 joined by dots. */
static int pack_ipv4(const char* text, uint8_t bytes[16]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char* end = NULL;
    if (*p < '0' || *p > '9') return 1;
    const unsigned long v = strtoul(p, &end, 10);
    if (v > 255 || (i < 3 ? *end != '.' : *end != '\0')) return 1;
    bytes[i] = (uint8_t)v;
    p = end + 1;
  }
  return 0;
}

int NODA_pack_login_address(const char* text, uint8_t* type, uint8_t bytes[16]) {
  if (!text || !type || !bytes) return 1;
  memset(bytes, 0, 16);
  if (strchr(text, ':')) {
    char full[NODA_IPV6_TEXT_SIZE];
    if (strlen(text) >= sizeof full) return 1;
    snprintf(full, sizeof full, "%s", text);
    if (NODA_expand_ipv6_address(full) != 0) return 1;
    NODA_ipv6_string_to_bytes(full, bytes);
    *type = NODA_ADDRESS_IPV6;
    return 0;
  }
  if (pack_ipv4(text, bytes) != 0) return 1;
  *type = NODA_ADDRESS_IPV4;
  return 0;
}
