/*
 * Two firmware answers are turned into stored properties: the controller attributes record and the
 * additional attributes answer. Tables of offset, width and property name drive most text copies.
 * NODA_get_cntr_attribs fetches the first record, and its status travels with the record into the
 * two update functions, which write the adapter, function and PCI groups. The accessors find the
 * adapter group above the property, ask the firmware again where the generation or the property
 * calls for it, rewrite the stored values and then return the stored one, so the tree and the
 * caller see the same text.
 */
#include "maint/noda_controller_attribs.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_function_props.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_ipl_names.h"

/* A text field of a record and the property that shows it. */
typedef struct RecordText {
  uint16_t offset;
  /* The bytes of the field without a terminator; write_texts copies into a buffer of
     NODA_VALUE_SIZE, so a width has to stay below that. */
  uint16_t width;
  const char* property;
} RecordText;

/* These are written by NODA_update_cntr_attribs alone; a later read of the firmware versions
   leaves them as they are. */
static const RecordText k_identity_texts[] = {
    {NODA_CA_MANUFACTURER, NODA_CA_TEXT_32, "Manufacturer"},
    {NODA_CA_MODEL, NODA_CA_TEXT_32, "ModelNumber"},
    {NODA_CA_SERIAL, NODA_CA_TEXT_32, "SerialNumber"},
    {NODA_CA_DESCRIPTION, NODA_CA_TEXT_64, "Description"},
};

/* The firmware versions, rewritten on read by handle_vk_controller_properties. */
static const RecordText k_firmware_texts[] = {
    {NODA_CA_ACTIVE_FIRMWARE, NODA_CA_TEXT_32, "ActiveFirmwareVersion"},
    {NODA_CA_BIOS, NODA_CA_TEXT_32, "BIOSVersion"},
    {NODA_CA_BOOT_CODE, NODA_CA_TEXT_32, "BootCodeVersion"},
    {NODA_CA_FLASH_FIRMWARE, NODA_CA_TEXT_32, "FirmwareVersionOnFlash"},
};

static const RecordText k_additional_versions[] = {
    {NODA_AA_FCOE_UNIVERSAL, NODA_CA_TEXT_32, "FCoEUniversalVersion"},
    {NODA_AA_FCOE_X86_BIOS, NODA_CA_TEXT_32, "FCoEx86BIOSVersion"},
    {NODA_AA_FCOE_EFI, NODA_CA_TEXT_32, "FCoEEFIVersion"},
    {NODA_AA_FCOE_FCODE, NODA_CA_TEXT_32, "FCoEFCODEVersion"},
    {NODA_AA_UEFI_BIOS, NODA_CA_TEXT_32, "UEFIBIOSVersion"},
    {NODA_AA_UEFI_NIC, NODA_CA_TEXT_32, "UEFINICVersion"},
    {NODA_AA_UEFI_FCODE, NODA_CA_TEXT_32, "UEFIFCODEVersion"},
    {NODA_AA_UEFI_ISCSI, NODA_CA_TEXT_32, "UEFISCSIVersion"},
    {NODA_AA_PXE_BIOS, NODA_CA_TEXT_32, "PXEBIOSVersion"},
};
#define NODA_AA_PHY_CONFIG_WIDTH 8
/* The file name is the last field, so its width is whatever remains of the answer after its
   offset. */
#define NODA_AA_IPL_NAME_WIDTH (NODA_ADDL_ATTRIBS_SIZE - NODA_AA_IPL_FILE_NAME)

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* A failed write does not stop the loop, so one missing property does not keep the rest from being
   filled. The result only tells zero from non-zero, since the statuses are merged by OR. */
static int write_texts(NODA_Node* group, const uint8_t* record, const RecordText* rows, size_t count) {
  int failed = 0;
  char text[NODA_VALUE_SIZE];
  for (size_t i = 0; i < count; ++i) {
    NODA_record_text(record, rows[i].offset, rows[i].width, text);
    failed |= NODA_set_child_value(group, rows[i].property, "%s", text);
  }
  return failed;
}

/* --- texts of the record --------------------------------------------------------- */

static const char* const k_firmware_status[] = {"Working", "Degraded", "Critical", "Failed"};

/* Status 0 gives Working and 3 gives Failed; 4 and above have no entry and give Unknown. */
const char* NODA_firmware_status_text(uint8_t status) {
  return status < COUNT(k_firmware_status) ? k_firmware_status[status] : "Unknown";
}

/* The order of the rows is the order of the names in the Capabilities text. */
static const struct {
  uint32_t bit;
  const char* name;
} k_capabilities[] = {
    {0x1, "TCP offload"},        {0x2, "Raw Ethernet"},   {0x4, "RDMA Protocol"},  {0x8, "Virtual Machines"},
    {0x10, "iSCSI Initiator"},   {0x20, "iSCSI target plus initiator"},            {0x40, "FCoE Initiator"},
    {0x80, "FCoE Target"},       {0x100, "DAL"},          {0x200, "LRO"},
};
#define NODA_MODES_INVALID 0x8000u

/* The names of the set bits are joined by commas: 0x11 gives "TCP offload,iSCSI Initiator". Zero,
   or a word with only unlisted bits, gives an empty text. The invalid bit overrides every other
   bit. */
void NODA_capabilities_text(uint32_t modes, char* out) {
  out[0] = '\0';
  if (modes & NODA_MODES_INVALID) {
    snprintf(out, NODA_VALUE_SIZE, "Invalid");
    return;
  }
  size_t used = 0;
  for (size_t i = 0; i < COUNT(k_capabilities); ++i) {
    if (!(modes & k_capabilities[i].bit)) continue;
    int n = snprintf(out + used, NODA_VALUE_SIZE - used, "%s%s", used ? "," : "", k_capabilities[i].name);
    /* snprintf returns the length it wanted, not the length it wrote, so the sum of all names must
       stay below NODA_VALUE_SIZE or the remaining size would wrap. All ten names with nine commas
       take 134 characters; count again when a row is added. */
    if (n > 0) used += (size_t)n;
  }
}

/* The five properties a read of the firmware versions rewrites. */
static int write_firmware_properties(NODA_Node* adapter, const uint8_t* record) {
  int failed = write_texts(adapter, record, k_firmware_texts, COUNT(k_firmware_texts));
  failed |= NODA_set_child_value(adapter, "FirmwareStatus", "%s", NODA_firmware_status_text(record[NODA_CA_STATUS]));
  return failed;
}

/* --- start-up ------------------------------------------------------------------ */

int NODA_get_cntr_attribs(int32_t device_index, uint8_t port, uint8_t logical_hba, int32_t path, uint8_t* record) {
  if (!record) return 1;
  /* NODA_update_driver_attribs takes the record together with a failed status and hands both on,
     so a failed fetch should leave zeros there instead of old stack contents. */
  memset(record, 0, NODA_CNTR_ATTRIBS_SIZE);
  int32_t status = ioctl_fetch_controller_attribs(device_index, record, logical_hba, port, path);
  if (status == 0) return 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_fetch_controller_attribs failed with status = %d\n", __func__,
           status);
  NODA_record_status(109);
  return 1;
}

int NODA_update_cntr_attribs(NODA_Node* adapter, const uint8_t* record, int32_t status) {
  if (!adapter || !record || status != 0) return 1;
  /* These copies serve the debug line only; each has one byte more than its field for the
     terminator. */
  char serial[NODA_CA_TEXT_32 + 1], description[NODA_CA_TEXT_64 + 1], active[NODA_CA_TEXT_32 + 1],
      flashed[NODA_CA_TEXT_32 + 1];
  NODA_record_text(record, NODA_CA_SERIAL, NODA_CA_TEXT_32, serial);
  NODA_record_text(record, NODA_CA_DESCRIPTION, NODA_CA_TEXT_64, description);
  NODA_record_text(record, NODA_CA_ACTIVE_FIRMWARE, NODA_CA_TEXT_32, active);
  NODA_record_text(record, NODA_CA_FLASH_FIRMWARE, NODA_CA_TEXT_32, flashed);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: serial = %s, description = %s, firmware = %s, on flash = %s\n",
           __func__, serial, description, active, flashed);
  /* Both groups are written even if the first one fails, and the failures are reported together at
     the end. */
  int failed = write_texts(adapter, record, k_identity_texts, COUNT(k_identity_texts));
  failed |= write_firmware_properties(adapter, record);
  char capabilities[NODA_VALUE_SIZE];
  NODA_capabilities_text(NODA_record_u32(record, NODA_CA_SUPPORTED_MODES), capabilities);
  failed |= NODA_set_child_value(adapter, "Capabilities", "%s", capabilities);
  return failed ? 1 : 0;
}

/* The PCI identity and the iSCSI function's own properties of a record. */
static int write_function_identity(int32_t device_index, NODA_Node* function, NODA_Node* pci, int32_t type,
                                   const uint8_t* record) {
  int failed = 0;
  failed |= NODA_set_child_value(pci, "VendorID", "0x%04x", NODA_record_u16(record, NODA_CA_VENDOR_ID));
  failed |= NODA_set_child_value(pci, "DeviceID", "0x%04x", NODA_record_u16(record, NODA_CA_DEVICE_ID));
  failed |= NODA_set_child_value(pci, "SubsysDeviceID", "0x%04x", NODA_record_u16(record, NODA_CA_SUBSYS_DEVICE_ID));
  failed |= NODA_set_child_value(pci, "SubsysVendorID", "0x%04x", NODA_record_u16(record, NODA_CA_SUBSYS_VENDOR_ID));
  failed |= NODA_set_child_value(pci, "BusNumber", "0x%x", record[NODA_CA_PCI_BUS]);
  failed |= NODA_set_child_value(pci, "DeviceNumber", "0x%x", record[NODA_CA_PCI_DEVICE]);
  failed |= NODA_set_child_value(pci, "FunctionNumber", "0x%x", record[NODA_CA_PCI_FUNCTION]);
  /* The physical port reported by the firmware becomes the function's PortNumber. */
  const int port = record[NODA_CA_PHYSICAL_PORT];
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: PortNumber = %d from firmware\n", __func__, port);
  failed |= NODA_set_child_value(function, "PortNumber", "%d", port);
  /* What follows exists for iSCSI functions; a NIC function gets its domain from
     write_nic_host_identity. */
  if (type != NODA_KIND_ISCSI_FUNCTION) return failed;

  /* Handles count from 1 and the table from 0, so index 1 reads entry 0. An index outside the
     table gives no entry, and the domain is then written as 0x0000. */
  const NODA_IscsiFunctionInfo* info =
      device_index >= 1 && device_index <= NODA_MAX_FUNCTIONS ? &noda_glob.iscsi_info[device_index - 1] : NULL;
  failed |= NODA_set_child_value(pci, "DomainNumber", "0x%04x", info ? info->domain : 0);
  /* One byte holds both versions, the lowest in the low four bits: 0x21 gives a minimum of 1 and a
     maximum of 2. */
  const uint8_t versions = record[NODA_CA_ISCSI_VERSIONS];
  failed |= NODA_set_child_value(function, "iSCSIVersionMin", "%d", versions & 0x0F);
  failed |= NODA_set_child_value(function, "iSCSIVersionMax", "%d", versions >> 4);
  /* The flag comes from the host's table, not from the record; without a table entry the record's
     number is shown. */
  if (info && (info->flags & NODA_ISCSI_NO_LDTO))
    failed |= NODA_set_child_value(function, "LDTO", "N/A");
  else
    failed |= NODA_set_child_value(function, "LDTO", "%d", NODA_record_u16(record, NODA_CA_LDTO));
  failed |= NODA_set_child_value(function, "DefaultETO", "%d", (int)NODA_record_u32(record, NODA_CA_DEFAULT_ETO));
  failed |= NODA_set_child_value(function, "MaxCDBLength", "%d", NODA_record_u16(record, NODA_CA_MAX_CDB_LENGTH));
  return failed;
}

/* What a NIC function shows whatever the fetch gave: its domain, the PCI
 * location from the host when the fetch failed, discovery's device id and
 * the interface name. 0, or 1 when the host's location or the device id
 * could not be written. */
static int write_nic_host_identity(int32_t device_index, NODA_Node* function, NODA_Node* pci, const uint8_t* record,
                                   int32_t status) {
  /* The same shift from a 1-based handle to a 0-based table as for iSCSI, here into the NIC
     locations. */
  const NODA_PciLocation* location =
      device_index >= 1 && device_index <= NODA_MAX_FUNCTIONS ? &noda_glob.nic_pci[device_index - 1] : NULL;
  NODA_set_child_value(pci, "DomainNumber", "0x%04x", location ? location->domain : 0);
  /* After a good fetch write_function_identity has already stored these three from the record, so
     the host is asked only when the fetch failed. */
  if (status != 0) {
    char bus[NODA_VALUE_SIZE], device[NODA_VALUE_SIZE], fn[NODA_VALUE_SIZE], serial[NODA_VALUE_SIZE];
    if (NODA_get_pci_bdf(device_index, 0, bus, device, fn, serial, NODA_KIND_NIC_FUNCTION, record, status) != 0)
      return 1;
    NODA_set_child_value(pci, "BusNumber", "%s", bus);
    NODA_set_child_value(pci, "DeviceNumber", "%s", device);
    NODA_set_child_value(pci, "FunctionNumber", "%s", fn);
  }
  /* For a NIC function this replaces the DeviceID that write_function_identity took from the
     record, so this call has to come second. NODA_get_controller_type reads the stored text to
     tell the generation, which makes this value decide how the adapter is treated when a NIC
     function represents it. */
  if (NODA_set_child_value(pci, "DeviceID", "0x%04x", location ? location->device_id : 0) != 0) return 1;
  NODA_update_nic_ifname(function, device_index);
  return 0;
}

int NODA_update_driver_attribs(int32_t device_index, NODA_Node* function, int32_t type, const uint8_t* record,
                               int32_t status) {
  /* Without a PCI group nothing is written, not even the driver name or version. */
  NODA_Node* pci = function ? NODA_find_child(function, "PCI", NODA_KIND_GROUP) : NULL;
  if (!pci || !record) return 1;
  /* The result of these writes is dropped; what makes this function return 1 is a missing node or
     record, a failed NIC host identity or a failed driver version. */
  if (status == 0) write_function_identity(device_index, function, pci, type, record);
  if (type == NODA_KIND_NIC_FUNCTION && write_nic_host_identity(device_index, function, pci, record, status) != 0)
    return 1;
  NODA_update_driver_name(function, 0, type);
  return NODA_get_driver_version(function, 0, 0, record, status) != 0 ? 1 : 0;
}

/* --- additional attributes ------------------------------------------------------------ */

/* The adapter's first physical function and the path of adapter-wide
 * commands; 0, or 1 when the adapter has no physical function. */
static int adapter_route(NODA_Node* adapter, int32_t* device_index, int32_t* path) {
  /* On failure neither output is set, so callers must leave before using them. */
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  *device_index = NODA_get_vk_port_number(function);
  *path = NODA_get_adapter_ioctl_path(NODA_get_adapter_number(adapter));
  return 0;
}

/* A name sent as text wins. Otherwise the name is built from a file number, whose valid range
   depends on the generation, and a suffix byte in upper-case hexadecimal without padding: suffix
   10 adds "A" and 26 adds "1A". Where no base name is found the property says N/A. */
static int write_ipl_file_name(NODA_Node* adapter, int32_t type, const uint8_t* answer) {
  char name[NODA_AA_IPL_NAME_WIDTH + 1];
  NODA_record_text(answer, NODA_AA_IPL_FILE_NAME, NODA_AA_IPL_NAME_WIDTH, name);
  if (name[0]) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:ipl_file_name = %s\n", __func__, name);
    return NODA_set_child_value(adapter, "IPLFileName", "%s", name);
  }
  const uint32_t number = NODA_record_u16(answer, NODA_AA_IPL_FILE_NUMBER);
  const uint8_t suffix = answer[NODA_AA_IPL_SUFFIX];
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:ipl_file_no = %u\n", __func__, number);
  const char* base = NULL;
  /* VK3 numbers are used directly as the key of the name table, from 1 up to the last VK3 entry. */
  if (type == VK_TYPE_VK3 && number >= 1 && number <= NODA_IPL_VK3_LAST) {
    base = NODA_ipl_base_name(number);
  } else if (type == VK_TYPE_KESTRUNE && number > 255 && number != 0xFFFF) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:sh_ipl_file_no = %u\n", __func__, number - NODA_IPL_KESTRUNE_SHIFT);
    /* Kestrune numbers are moved down by a fixed shift before they share the same table; 255 and
       below, and 0xFFFF, never reach this point. */
    base = NODA_ipl_base_name(number - NODA_IPL_KESTRUNE_SHIFT);
  }
  if (!base) return NODA_set_child_value(adapter, "IPLFileName", "N/A");
  return NODA_set_child_value(adapter, "IPLFileName", "%s%X", base, suffix);
}

int NODA_update_cntr_additional_attribs(NODA_Node* adapter) {
  /* The generation is settled before the command is sent because both the PHY texts and the file
     name depend on it. */
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get vk_type\n", __func__);
    return 1;
  }
  int32_t device_index = 0, path = 0;
  if (adapter_route(adapter, &device_index, &path) != 0) return 1;
  uint8_t answer[NODA_ADDL_ATTRIBS_SIZE] = {0};
  /* Port and logical HBA are 0 because the command concerns the whole adapter and goes by the
     adapter's path. */
  const int32_t status = ioctl_get_cnt_additional_attribs(device_index, answer, 0, 0, path);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: ioctl_get_cnt_additional_attribs status  = %d\n", __func__,
           status);
  /* The command's own status is returned and the stored properties keep their earlier values. */
  if (status != 0) return status;

  int failed = write_texts(adapter, answer, k_additional_versions, COUNT(k_additional_versions));
  char phy[NODA_CA_TEXT_32 + 1], config[NODA_AA_PHY_CONFIG_WIDTH + 1];
  NODA_record_text(answer, NODA_AA_PHY_FIRMWARE, NODA_CA_TEXT_32, phy);
  NODA_record_text(answer, NODA_AA_PHY_CONFIG_ID, NODA_AA_PHY_CONFIG_WIDTH, config);
  /* Korsit shows N/A for both PHY properties whatever the answer holds, and so does another
     generation whose PHY firmware text is empty. The configuration text gets its prefix here:
     "0100" is stored as "0x0100". */
  if (type != VK_TYPE_KORSIT && phy[0]) {
    failed |= NODA_set_child_value(adapter, "PHYFirmwareVersion", "%s", phy);
    failed |= NODA_set_child_value(adapter, "PHYConfigurationId", "0x%s", config);
  } else {
    failed |= NODA_set_child_value(adapter, "PHYFirmwareVersion", "N/A");
    failed |= NODA_set_child_value(adapter, "PHYConfigurationId", "N/A");
  }
  failed |= write_ipl_file_name(adapter, type, answer);
  return failed;
}

/* --- accessors --------------------------------------------------------------------------- */

static int copy_stored(NODA_Node* property, char* value) {
  /* A property that has no stored text yet, or a null buffer, gives 1; otherwise the buffer must
     hold NODA_VALUE_SIZE bytes. */
  const char* stored = NODA_stored_value(property);
  if (!stored || !value) return 1;
  snprintf(value, NODA_VALUE_SIZE, "%s", stored);
  return 0;
}

/* On controllers other than Korsit, four of the five firmware properties are answered from the
   tree without a command, so they show what was last stored. FirmwareVersionOnFlash, and all five
   on Korsit, cost a fetch on each read. A failed fetch fails the read; the older stored text is
   not returned in its place. */
int handle_vk_controller_properties(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_find_enclosing_group(property, "Vandrel");
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get vk_type\n", __func__);
    return 1;
  }
  /* A firmware download shows in FirmwareVersionOnFlash on every
   * controller; Korsit keeps all five current. */
  if (type == VK_TYPE_KORSIT || strcasecmp(property->name, "FirmwareVersionOnFlash") == 0) {
    int32_t device_index = 0, path = 0;
    uint8_t record[NODA_CNTR_ATTRIBS_SIZE];
    if (adapter_route(adapter, &device_index, &path) != 0) return 1;
    /* The device index belongs to the adapter's first physical function, while port and logical
       HBA are taken from the property's own place in the tree. */
    if (NODA_get_cntr_attribs(device_index, (uint8_t)NODA_get_port_number(property),
                              (uint8_t)NODA_get_logical_hba_number(property), path, record) != 0)
      return 1;
    /* One fetch refreshes all five properties, not just the one being read. */
    if (write_firmware_properties(adapter, record) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Property update failed with status = %d\n", __func__, 1);
      return 1;
    }
  }
  /* The fresh values went into the tree, so the same copy serves both the refreshed and the
     unrefreshed case. */
  return copy_stored(property, value);
}

/* On Korsit each read fetches the whole additional answer and rewrites every property made from
   it; other generations get the text already in the tree. */
int handle_vk_controller_additional_properties(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_find_enclosing_group(property, "Vandrel");
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  if (type == VK_TYPE_KORSIT) {
    int status = NODA_update_cntr_additional_attribs(adapter);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Property update failed with status = %d\n", __func__, status);
      return 1;
    }
  }
  return copy_stored(property, value);
}

/* The temperature is asked for at each read, on every generation, with the same command as the
   additional versions. When the command fails its status is returned with last status 192, and the
   property keeps its old text. */
int handle_vk_temperature(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_find_enclosing_group(property, "Vandrel");
  int32_t device_index = 0, path = 0;
  if (adapter_route(adapter, &device_index, &path) != 0) return 1;
  uint8_t answer[NODA_ADDL_ATTRIBS_SIZE] = {0};
  int32_t status = ioctl_get_cnt_additional_attribs(device_index, answer, 0, 0, path);
  if (status != 0) {
    NODA_record_status(192);
    return status;
  }
  const uint8_t degrees = answer[NODA_AA_TEMPERATURE];
  /* A zero byte is shown as N/A, so it never appears as zero degrees; a byte of 45 is shown as
     "45". */
  int failed = degrees ? NODA_set_own_value(property, "%d", degrees) : NODA_set_own_value(property, "N/A");
  if (failed) return 1;
  return copy_stored(property, value);
}
