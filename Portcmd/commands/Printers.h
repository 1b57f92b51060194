// Printers of the records the commands show, one per record; commands that
// show the same record share its printer. Labels come from the attribute
// catalogue (base/AttributeCatalog.h).
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

// One port block of listhbas and the host listings.
void PrintLocalPortRecord(const HBA_info2_V4& record);

// The rows of an HBA attribute list (hbaattributes).
void PrintHbaAttributes(RM_AttributeList* list);
// The version-2 HBA attribute list (2hbaattributes).
void PrintHbaAttributes2(RM_AttributeList* list);
// The five server rows (serverattributes).
void PrintServerAttributes(RM_AttributeList* list);

// Feature flags of a port that decide what the port rows report.
struct PortFeatures {
  bool linkSpeedAutoNeg = false;  // feature 426
  bool vepa = false;              // feature 436
  bool configuredSpeed = false;   // feature 200
};
// Each flag is set when the library answers the feature with 1.
PortFeatures ReadPortFeatures(RM_HostAddr host, HBA_WWN port);

// The 66 port rows (portattributes).
void PrintPortAttributes(RM_AttributeList* list, const PortFeatures& features);
// The fifteen version-2 port rows (2portattributes).
void PrintPortAttributes2(RM_AttributeList* list);

// The 31 statistic rows (portstatistics); 'generation' is the adapter
// generation byte (HBA attribute 0x225, 3 when not read).
void PrintPortStatistics(RM_AttributeList* list, uint32_t functionType, const PortFeatures& features,
                         uint8_t generation);
// The 28 version-2 statistic rows (2portstat).
void PrintPortStatistics2(RM_AttributeList* list);
// The SCSI target block of a port run by the target-mode driver.
void PrintComstarStatistics(const ComstarPortStatistics& statistics);

}  // namespace portcmd::commands
