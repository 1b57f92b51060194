/* Value types and their checks, and the IPv6 text helpers. Every property
 * value and action parameter is checked here before an accessor or an
 * action handler sees it. */
#ifndef NODA_ENGINE_NODA_VALUE_H
#define NODA_ENGINE_NODA_VALUE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Text of a full-form IPv6 address: eight groups of four upper-case digits. */
#define NODA_IPV6_FULL_LENGTH 39
#define NODA_IPV6_TEXT_SIZE 40
/* Size of the private copy a value is checked in (a value and a NUL). */
#define NODA_CHECK_COPY_SIZE 257

/* 0, or the code of the first rule broken (6 invalid, 7 out of range,
 * 8 wrong number of characters). An IPv6 address is rewritten in full form
 * in place, so 'value' must hold NODA_IPV6_TEXT_SIZE bytes. */
int NODA_check_value(char* value, const char* allowed, int type, int32_t min, int32_t max);
/* The check on a private copy: 'value' is left as it was; 'checked'
 * (NODA_CHECK_COPY_SIZE bytes) receives the value as it should be applied
 * (IPv6 addresses in full form). */
int NODA_check_value_copy(const char* value, const char* allowed, int type, int32_t min, int32_t max,
                          char* checked);

/* Records the last status of a failed value check: "Invalid value.",
 * "Number of characters should be from %d to %d." or "Value out of range.
 * Valid range is from %d to %d." (min, max), after "<name>: " when a name
 * is given. */
void NODA_record_check_failure(int status, const char* name, int32_t min, int32_t max);
/* A number an accessor takes from the value it is asked to set: the whole
 * text by the integer rule of the check (a sign, automatic base), within
 * min..max. 0 with '*number'; else the check's code (6 or 7) with its last
 * status recorded, and nothing may be sent. A property kept as a string
 * whose value is a number is read this way: the engine checks only its
 * length. */
int NODA_read_set_number(const char* value, int32_t min, int32_t max, int32_t* number);

/* The IPv6 rule alone: 0 after rewriting 'text' (NODA_IPV6_TEXT_SIZE
 * bytes) in full form, or 6 with 'text' unchanged. */
int NODA_expand_ipv6_address(char* text);
/* Packs the hex digits of a full-form text two to a byte (first digit the
 * high nibble); an empty text reads as "0::". */
void NODA_ipv6_string_to_bytes(const char* text, uint8_t bytes[16]);
/* Compressed lower-case text; an all-zero address gives "". */
void NODA_ipv6_bytes_to_string(const uint8_t bytes[16], char text[NODA_IPV6_TEXT_SIZE]);
void NODA_copy_ipv6_address(uint8_t* destination, const uint8_t* source);
uint32_t NODA_shift_right(uint32_t value, int count);
uint32_t NODA_shift_left(uint32_t value, int count);
/* A MAC address text a user gave: the first 17 characters are read as six
 * groups of at most three characters (each read as hexadecimal up to its
 * first non-digit, at most 0xFF) joined by five separators '-' or ':' in
 * any mix, with nothing but letters, digits and separators and no
 * separator at the end. 1 with the six bytes in 'mac', else 0 ('mac' may
 * have been partly written). No last status is recorded. */
int NODA_parse_mac_address(const char* text, uint8_t mac[6]);
/* The value of the leading digits of a text in 'base' ('0'-'9', then
 * letters of either case as 10 and up); reading stops at the first
 * character that is not a digit of the base; no overflow check. */
uint32_t NODA_parse_digits(const char* text, int base);

#ifdef __cplusplus
}
#endif

#endif
