/* Rows that several group types carry alike: the identity of a PCI
 * function (vital product data, PCI ids) and the iSCSI login options and
 * CHAP settings that the initiator, its targets, their sessions and the
 * send-target portals each keep in their own subgroups. Internal to the
 * schema's files. */
#ifndef NODA_SCHEMA_NODA_SCHEMA_SHARED_H
#define NODA_SCHEMA_NODA_SCHEMA_SHARED_H

#include "schema/noda_builder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VPDData0 to VPDData8: the function's 1024-byte VPD as hexadecimal text,
 * 127 bytes a property. */
extern const NODA_SchemaList NODA_vpd_rows;
/* VendorID ... FunctionNumber of a function's PCI group, all stored texts
 * that the start-up writes. */
extern const NODA_SchemaList NODA_pci_identity_rows;

/* The four login keys of a login-options group. InitialR2T is never
 * settable; the other three are 'access' through 'accessor'. */
#define NODA_LOGIN_OPTION_ROWS(initial_r2t_accessor, access, accessor)                                       \
  NODA_PROP("InitialR2T", LIST, RO, 0, 3, "Yes,No", "Yes", initial_r2t_accessor,                              \
            "Yes: the initiator waits for the target to ask for data before sending it."),                    \
      NODA_PROP("ImmediateData", LIST, access, 0, 3, "Yes,No", "Yes", accessor,                               \
                "Whether unsolicited data may ride with a command."),                                         \
      NODA_PROP("HeaderDigest", LIST, access, 4, 6, "None,CRC32C", "None", accessor,                          \
                "Digest of the PDU headers."),                                                                \
      NODA_PROP("DataDigest", LIST, access, 4, 6, "None,CRC32C", "None", accessor, "Digest of the PDU data.")

/* The five read-only CHAP values of an Authentication group; both secrets
 * carry the secret mark, so the layers above mask them. The names and
 * secrets start empty. */
#define NODA_CHAP_ROWS(method_accessor, initiator_name_accessor, initiator_secret_accessor, target_name_accessor, \
                       target_secret_accessor)                                                                   \
  NODA_PROP("AuthenticationMethod", LIST, RO, 4, 12, "None,Mutual CHAP,One-Way CHAP", "None", method_accessor,     \
            "CHAP method used at login."),                                                                        \
      NODA_PROP("InitiatorCHAPName", STRING, RO, 1, 256, "", "", initiator_name_accessor,                         \
                "Name the initiator presents for mutual CHAP."),                                                  \
      NODA_SECRET_PROP("InitiatorSecret", STRING, RO, 12, 34, "", "", initiator_secret_accessor,                  \
                       "Initiator secret for mutual CHAP: 12 to 16 characters, or 0x and 24 to 32 hexadecimal "   \
                       "digits."),                                                                                \
      NODA_PROP("TargetCHAPName", STRING, RO, 1, 256, "", "", target_name_accessor,                               \
                "Name the target presents (one-way and mutual CHAP)."),                                           \
      NODA_SECRET_PROP("TargetSecret", STRING, RO, 12, 34, "", "", target_secret_accessor,                        \
                       "Target secret (one-way and mutual CHAP), in the same forms as the initiator secret.")

#ifdef __cplusplus
}
#endif

#endif
