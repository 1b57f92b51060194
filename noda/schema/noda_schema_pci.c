/* The identity rows of a PCI function that the NIC and the iSCSI function
 * groups share: the VPD segments and the PCI ids. The start-up writes
 * them once (ids as "0x%04x", bus, device and function as "0x%x"); reads
 * give the stored text. */
#include "schema/noda_schema_shared.h"

#define VPD_SEGMENT(name) \
  NODA_PROP(name, STRING, RO, 0, 256, "", "", STORED, "127 bytes of the function's VPD as hexadecimal text.")

static const NODA_SchemaRow k_vpd[] = {
    VPD_SEGMENT("VPDData0"), VPD_SEGMENT("VPDData1"), VPD_SEGMENT("VPDData2"),
    VPD_SEGMENT("VPDData3"), VPD_SEGMENT("VPDData4"), VPD_SEGMENT("VPDData5"),
    VPD_SEGMENT("VPDData6"), VPD_SEGMENT("VPDData7"),
    NODA_PROP("VPDData8", STRING, RO, 0, 256, "", "", STORED, "The last 8 bytes of the function's VPD as hexadecimal text."),
};
const NODA_SchemaList NODA_vpd_rows = NODA_SCHEMA_LIST(k_vpd);

/* DomainNumber keeps the text the start-up stores, in both function
 * groups: the layer above parses it as hexadecimal. */
static const NODA_SchemaRow k_pci_identity[] = {
    NODA_PROP("VendorID", INTEGER, RO, 0, 65535, "", "0", STORED, "PCI vendor id."),
    NODA_PROP("DeviceID", INTEGER, RO, 0, 65535, "", "0", STORED,
              "PCI device id; the controller generation follows from it."),
    NODA_PROP("SubsysDeviceID", INTEGER, RO, 0, 65535, "", "0", STORED, "PCI subsystem device id."),
    NODA_PROP("SubsysVendorID", INTEGER, RO, 0, 65535, "", "0", STORED, "PCI subsystem vendor id."),
    NODA_PROP("DomainNumber", INTEGER, RO, 0, 255, "", "0000", STORED, "PCI domain (segment) number."),
    NODA_PROP("BusNumber", INTEGER, RO, 0, 255, "", "0", STORED, "PCI bus number."),
    NODA_PROP("DeviceNumber", INTEGER, RO, 0, 32, "", "0", STORED, "PCI device number."),
    NODA_PROP("FunctionNumber", INTEGER, RO, 0, 8, "", "0", STORED, "PCI function number."),
};
const NODA_SchemaList NODA_pci_identity_rows = NODA_SCHEMA_LIST(k_pci_identity);
