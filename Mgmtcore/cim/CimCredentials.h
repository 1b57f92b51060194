/* One CIM host: the record the command-line program, the discovery engine,
 * the discovery service and the GUI bridge exchange with the management
 * library. 324 bytes; its layout is a format. Texts are NUL-terminated
 * 8-bit strings; the password is in clear in memory only (files keep it
 * scrambled, logs never show it). */
#ifndef KVT_CIM_CIMCREDENTIALS_H
#define KVT_CIM_CIMCREDENTIALS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CIMCredentials {
  char IpAddress[64]; /* address text or host name: the key of the CIM host table */
  uint32_t PortNumber;
  char UserName[64];
  char Password[64];
  char NameSpace[64];
  char HostName[64];
} CIMCredentials;

/* Operations of RM_HandleCimHostEntry. */
#define RM_CIM_ENTRY_ADD 0
#define RM_CIM_ENTRY_REMOVE 1
#define RM_CIM_ENTRY_REPLACE 2

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(CIMCredentials) == 324, "CIMCredentials is 324 bytes");
static_assert(__builtin_offsetof(CIMCredentials, Password) == 132, "Password at 132");
static_assert(__builtin_offsetof(CIMCredentials, HostName) == 260, "HostName at 260");
#endif

#endif /* KVT_CIM_CIMCREDENTIALS_H */
