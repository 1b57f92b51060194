#include "iscsi/noda_net_checks.h"

#include <ctype.h>
#include <string.h>

#include "engine/noda_status.h"

/* Syntax: digits and dots only, no dot followed by a dot or by the end,
 * exactly four numbers of at most 255 (an empty first number, before a
 * leading dot, reads as 0). */
static int parse_quad(const char* text, uint8_t bytes[4]) {
  int numbers = 0;
  for (const char* p = text; *p; ++p) {
    if (!isdigit((unsigned char)*p) && *p != '.') return 0;
    if (*p == '.' && (p[1] == '.' || p[1] == '\0')) return 0;
  }
  const char* p = text;
  for (;;) {
    unsigned value = 0;
    for (; isdigit((unsigned char)*p); ++p) {
      value = value * 10 + (unsigned)(*p - '0');
      if (value > 255) return 0;
    }
    if (numbers == 4) return 0;
    bytes[numbers++] = (uint8_t)value;
    if (*p != '.') break;
    ++p;
  }
  return numbers == 4;
}

static const uint8_t k_mask_octets[] = {254, 252, 248, 240, 224, 192, 128, 0};
#define MASK_OCTETS ((int)sizeof k_mask_octets)

static int find_mask_octet(uint8_t octet, int from) {
  for (int i = from; i < MASK_OCTETS; ++i)
    if (k_mask_octets[i] == octet) return i;
  return -1;
}

/* 255s, then one octet of the list, then octets further down the list or
 * 0 (255.128.128.0 passes as the list allows a repeat). */
static int mask_rule(const uint8_t b[4]) {
  int position = -1;
  for (int i = 0; i < 4; ++i) {
    if (position < 0) {
      if (b[i] == 255) continue;
      position = find_mask_octet(b[i], 0);
      if (position < 0) return 0;
      continue;
    }
    if (b[i] == 0) continue;
    position = find_mask_octet(b[i], position);
    if (position < 0) return 0;
  }
  return 1;
}

static int judge(const uint8_t b[4], int kind) {
  const int any = (b[0] | b[1] | b[2] | b[3]) != 0;
  const int interface_ok = any && b[0] != 127 && b[0] != 255 && !(b[0] == 0 && b[1] == 0);
  switch (kind) {
    case NODA_IPV4_ANY_NONZERO: return any;
    case NODA_IPV4_INTERFACE: return interface_ok;
    case NODA_IPV4_HOST: return interface_ok && b[3] != 0 && b[3] != 255;
    case NODA_IPV4_UNICAST:
      return any && b[0] != 127 && b[0] != 255 && !(b[0] >= 224 && b[0] <= 247) && !(b[0] == 0 && b[1] == 0) &&
             b[3] != 255;
    case NODA_IPV4_MASK: return any && mask_rule(b);
    default: return 1;
  }
}

int NODA_validate_ipv4_address(const char* text, uint8_t bytes[4], int kind) {
  if (!text || !bytes || strlen(text) > NODA_IPV4_TEXT_MAX) return 0;
  if (!parse_quad(text, bytes)) return 0;
  return judge(bytes, kind);
}

int NODA_validate_iscsi_name(const char* text, char* out) {
  const size_t length = text ? strlen(text) : 0;
  if (!text || !out || length == 0 || length > NODA_ISCSI_NAME_MAX) {
    NODA_record_status(30);
    return 1;
  }
  for (size_t i = 0; i <= length; ++i) {
    const char c = text[i];
    if (c == '\0' || (c >= 'a' && c <= 'z') || isdigit((unsigned char)c) || c == '-' || c == '.' || c == ':') {
      out[i] = c;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = (char)(c - 'A' + 'a');
    } else {
      NODA_record_status(30);
      return 1;
    }
  }
  return 0;
}
