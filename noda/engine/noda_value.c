#include "engine/noda_value.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/noda_common.h"
#include "engine/noda_log.h"
#include "noda/noda.h"

static int is_hex(char c) { return isxdigit((unsigned char)c) != 0; }

static int check_string(const char* value, int32_t min, int32_t max) {
  size_t n = strlen(value);
  return ((long long)n >= min && (long long)n <= max) ? 0 : NODA_STATUS_INVALID_NUM_CHARS;
}

/* Signed, automatic base (0x hex, leading 0 octal), leading blanks and a
 * sign accepted, nothing may follow the number. */
static int check_integer(const char* value, int32_t min, int32_t max) {
  char* end = NULL;
  errno = 0;
  long long n = strtoll(value, &end, 0);
  if (end == value || *end != '\0') return NODA_STATUS_INVALID_VALUE;
  if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return NODA_STATUS_VALUE_OUT_OF_RANGE;
  if (n < min || n > max) return NODA_STATUS_VALUE_OUT_OF_RANGE;
  return 0;
}

/* Exactly four decimal numbers 0..255 joined by '.', shorter than 16
 * characters. 1 with the parts, else 0. */
static int parse_dotted_quad(const char* text, unsigned parts[4]) {
  if (strlen(text) >= 16) return 0;
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (!isdigit((unsigned char)*p)) return 0;
    unsigned v = 0;
    int digits = 0;
    while (isdigit((unsigned char)*p)) {
      v = v * 10 + (unsigned)(*p++ - '0');
      if (++digits > 3) return 0;
    }
    if (v > 255) return 0;
    parts[i] = v;
    if (i < 3) {
      if (*p != '.') return 0;
      ++p;
    }
  }
  return *p == '\0';
}

static int check_ipv4(const char* value) {
  unsigned q[4];
  if (!parse_dotted_quad(value, q)) return NODA_STATUS_INVALID_VALUE;
  if ((q[0] | q[1] | q[2] | q[3]) == 0) return NODA_STATUS_INVALID_VALUE;
  if (q[0] == 127 || q[0] == 255) return NODA_STATUS_INVALID_VALUE;
  return 0;
}

static int check_netmask(const char* value) {
  unsigned q[4];
  if (!parse_dotted_quad(value, q)) return NODA_STATUS_INVALID_VALUE;
  uint32_t mask = (q[0] << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
  if (mask == 0) return NODA_STATUS_INVALID_VALUE;
  /* One bits from the top, then only zero bits: ~mask + 1 is a power of two. */
  uint32_t inverted = ~mask;
  return (inverted & (inverted + 1)) == 0 ? 0 : NODA_STATUS_INVALID_VALUE;
}

int NODA_expand_ipv6_address(char* text) {
  if (!text || !*text) return NODA_STATUS_INVALID_VALUE;
  /* Groups as parsed, at most eight: a longer text is refused before any
   * group past the eighth is stored. */
  char groups[8][5];
  int count = 0;
  int marker = -1; /* number of groups before the "::" */
  int group_len = 0;
  int prev_colon = 0;
  if (text[0] == ':') return NODA_STATUS_INVALID_VALUE; /* also refuses a leading "::" */
  for (const char* p = text;; ++p) {
    char c = *p;
    if (c == '\0' || c == ':') {
      if (group_len > 0) {
        if (count >= 8) return NODA_STATUS_INVALID_VALUE;
        groups[count][group_len] = '\0';
        ++count;
        group_len = 0;
      } else if (c == ':' || prev_colon) {
        /* An empty group: the "::" marker; a second one is refused. A text
         * ending in a single ':' has an empty last group too. */
        if (c == '\0' && marker != count) return NODA_STATUS_INVALID_VALUE;
        if (c == ':') {
          if (marker >= 0) return NODA_STATUS_INVALID_VALUE;
          marker = count;
        }
      }
      if (c == '\0') break;
      prev_colon = 1;
      continue;
    }
    if (!is_hex(c)) return NODA_STATUS_INVALID_VALUE;
    if (group_len >= 4) return NODA_STATUS_INVALID_VALUE;
    if (group_len == 0 && count >= 8) return NODA_STATUS_INVALID_VALUE;
    groups[count][group_len++] = (char)toupper((unsigned char)c);
    prev_colon = 0;
  }
  if (marker < 0 ? count != 8 : count > 7) return NODA_STATUS_INVALID_VALUE;

  char out[NODA_IPV6_TEXT_SIZE];
  int pos = 0;
  int zeros = marker < 0 ? 0 : 8 - count;
  for (int g = 0, written = 0; written < 8; ++written) {
    const char* digits;
    if (marker >= 0 && g == marker && zeros > 0) {
      digits = "";
      --zeros;
    } else {
      digits = groups[g++];
    }
    int len = (int)strlen(digits);
    if (written) out[pos++] = ':';
    for (int i = len; i < 4; ++i) out[pos++] = '0';
    memcpy(out + pos, digits, (size_t)len);
    pos += len;
  }
  out[pos] = '\0';
  memcpy(text, out, NODA_IPV6_TEXT_SIZE);
  return 0;
}

int NODA_check_value(char* value, const char* allowed, int type, int32_t min, int32_t max) {
  if (!value) return NODA_STATUS_INVALID_VALUE;
  switch (type) {
    case NODA_TYPE_STRING:
      return check_string(value, min, max);
    case NODA_TYPE_INTEGER:
      return check_integer(value, min, max);
    case NODA_TYPE_IP_ADDRESS:
      if (strchr(value, ':') && strlen(value) > 2) return NODA_expand_ipv6_address(value);
      return check_ipv4(value);
    case NODA_TYPE_NETMASK:
      return check_netmask(value);
    case NODA_TYPE_LIST:
      return NODA_in_value_list(value, allowed ? allowed : "");
    default:
      return 0;
  }
}

void NODA_record_check_failure(int status, const char* name, int32_t min, int32_t max) {
  const uint32_t code = (uint32_t)status;
  switch (status) {
    case NODA_STATUS_INVALID_NUM_CHARS:
      if (name)
        NODA_set_last_status_fmt(code, "%s: Number of characters should be from %d to %d.", name, min, max);
      else
        NODA_set_last_status_fmt(code, "Number of characters should be from %d to %d.", min, max);
      break;
    case NODA_STATUS_VALUE_OUT_OF_RANGE:
      if (name)
        NODA_set_last_status_fmt(code, "%s: Value out of range. Valid range is from %d to %d.", name, min, max);
      else
        NODA_set_last_status_fmt(code, "Value out of range. Valid range is from %d to %d.", min, max);
      break;
    default:
      if (name)
        NODA_set_last_status_fmt(code, "%s: Invalid value.", name);
      else
        NODA_set_last_status_fmt(code, "Invalid value.");
      break;
  }
}

int NODA_read_set_number(const char* value, int32_t min, int32_t max, int32_t* number) {
  const int status = value ? check_integer(value, min, max) : NODA_STATUS_INVALID_VALUE;
  if (status != 0) {
    NODA_record_check_failure(status, NULL, min, max);
    return status;
  }
  *number = (int32_t)strtoll(value, NULL, 0);
  return 0;
}

int NODA_check_value_copy(const char* value, const char* allowed, int type, int32_t min, int32_t max,
                          char* checked) {
  char copy[NODA_CHECK_COPY_SIZE];
  snprintf(copy, sizeof copy, "%.*s", NODA_VALUE_SIZE, value ? value : "");
  int status = NODA_check_value(copy, allowed, type, min, max);
  if (checked) memcpy(checked, copy, sizeof copy);
  return status;
}

void NODA_ipv6_string_to_bytes(const char* text, uint8_t bytes[16]) {
  memset(bytes, 0, 16);
  if (!text || !*text) text = "0::";
  int nibbles = 0;
  for (const char* p = text; *p && nibbles < 32; ++p) {
    if (!is_hex(*p)) continue;
    char c = (char)toupper((unsigned char)*p);
    uint8_t v = (uint8_t)(c <= '9' ? c - '0' : c - 'A' + 10);
    if (nibbles % 2 == 0)
      bytes[nibbles / 2] = (uint8_t)(v << 4);
    else
      bytes[nibbles / 2] |= v;
    ++nibbles;
  }
}

static int format_group(char* out, size_t capacity, uint8_t high, uint8_t low) {
  return high ? snprintf(out, capacity, "%x%02x", high, low) : snprintf(out, capacity, "%x", low);
}

void NODA_ipv6_bytes_to_string(const uint8_t bytes[16], char text[NODA_IPV6_TEXT_SIZE]) {
  int all_zero = 1;
  for (int i = 0; i < 16; ++i) all_zero &= bytes[i] == 0;
  text[0] = '\0';
  if (all_zero) return;
  size_t pos = (size_t)format_group(text, NODA_IPV6_TEXT_SIZE, bytes[0], bytes[1]);
  /* 0: no run yet, 1: inside the compressed run, 2: run ended. */
  int run = 0;
  for (int g = 1; g < 8; ++g) {
    uint8_t high = bytes[2 * g], low = bytes[2 * g + 1];
    int zero = high == 0 && low == 0;
    if (zero && run == 0) {
      text[pos++] = ':';
      run = 1;
    } else if (zero && run == 2) {
      pos += (size_t)snprintf(text + pos, NODA_IPV6_TEXT_SIZE - pos, ":0");
    } else if (!zero) {
      if (run == 1) run = 2;
      text[pos++] = ':';
      pos += (size_t)format_group(text + pos, NODA_IPV6_TEXT_SIZE - pos, high, low);
    }
    if (zero && run == 1 && g == 7) text[pos++] = ':';
    text[pos] = '\0';
  }
}

void NODA_copy_ipv6_address(uint8_t* destination, const uint8_t* source) {
  if (destination && source) memmove(destination, source, 16);
}

uint32_t NODA_shift_right(uint32_t value, int count) { return count < 0 || count >= 32 ? 0 : value >> count; }

uint32_t NODA_shift_left(uint32_t value, int count) { return count < 0 || count >= 32 ? 0 : value << count; }

uint32_t NODA_parse_digits(const char* text, int base) {
  uint32_t value = 0;
  for (; text && *text; ++text) {
    int digit;
    char c = *text;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'Z')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 10;
    else
      break;
    if (digit >= base) break;
    value = value * (uint32_t)base + (uint32_t)digit;
  }
  return value;
}

static int is_mac_separator(char c) { return c == '-' || c == ':'; }
static int is_mac_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_mac_separator(c);
}

#define NODA_MAC_TEXT_CUT 17 /* six two-digit groups and five separators */

int NODA_parse_mac_address(const char* text, uint8_t mac[6]) {
  if (!text || !mac) return 0;
  char copy[NODA_MAC_TEXT_CUT + 1];
  snprintf(copy, sizeof copy, "%s", text);
  int groups = 0, separators = 0;
  for (const char* p = copy; *p && is_mac_char(*p);) {
    const char* end = p;
    while (*end && !is_mac_separator(*end)) ++end;
    size_t length = (size_t)(end - p);
    if (length > 3) return 0;
    char group[4];
    memcpy(group, p, length);
    group[length] = '\0';
    uint32_t value = NODA_parse_digits(group, 16);
    if (value > 255 || groups == 6) return 0;
    mac[groups++] = (uint8_t)value;
    p = end;
    if (is_mac_separator(*p)) {
      ++separators;
      ++p;
    }
  }
  if (groups != 6 || separators != 5) return 0;
  size_t n = strlen(copy);
  for (size_t i = 0; i < n; ++i)
    if (!is_mac_char(copy[i])) return 0;
  return !is_mac_separator(copy[n - 1]);
}
