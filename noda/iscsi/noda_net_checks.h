/* The two text checks every iSCSI accessor and action runs on what a user
 * typed before it reaches the firmware: the IPv4 dotted quad (converted to
 * four bytes and judged by the kind of address it must be) and the iSCSI
 * name (folded to lower case). */
#ifndef NODA_ISCSI_NODA_NET_CHECKS_H
#define NODA_ISCSI_NODA_NET_CHECKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of IPv4 acceptance. */
enum {
  NODA_IPV4_ANY_NONZERO = 0, /* masks that are only tested for being set */
  NODA_IPV4_INTERFACE = 1,   /* interface address, gateway, route or ARP host */
  NODA_IPV4_HOST = 2,        /* as 1, and not a network or broadcast address */
  NODA_IPV4_UNICAST = 3,     /* as 2, and not multicast or reserved below 248 */
  NODA_IPV4_SYNTAX = 4,      /* syntax only */
  NODA_IPV4_MASK = 5         /* a contiguous subnet mask */
};
/* The longest IPv4 text (four three-digit numbers and three dots). */
#define NODA_IPV4_TEXT_MAX 15

/* 1 when 'text' is a dotted quad of the kind, with its four octets in text
 * order in 'bytes'; 0 when it is not (then 'bytes' must not be used). A
 * text longer than 15 characters is refused: judging a cut copy would
 * configure another address than the one typed. No last status. */
int NODA_validate_ipv4_address(const char* text, uint8_t bytes[4], int kind);

/* The output size of the name check and the longest name it accepts. */
#define NODA_ISCSI_NAME_SIZE 224
#define NODA_ISCSI_NAME_MAX 223
/* 0 when 'text' is an acceptable iSCSI name, with its lower-case copy in
 * 'out' (NODA_ISCSI_NAME_SIZE bytes); 1 with last status 30 when it is
 * missing, empty, longer than 223 characters (the firmware field keeps
 * 223 and a NUL, so a longer name would be cut) or holds a character
 * other than letters, digits, '-', '.' and ':'. The name form (iqn./eui.)
 * is not examined. */
int NODA_validate_iscsi_name(const char* text, char* out);

#ifdef __cplusplus
}
#endif

#endif
