// The flash file system of the 16Gb and 32Gb Fibre Channel adapters and
// their converged relatives: named objects ("/prg/srb.prg",
// "/vpd/fc_pf.vpd", "/dbg/dump.bin", ...) reached through SLI_CONFIG object
// commands on the 64-word mailbox of the driver interface library. Objects
// move 1024 bytes per command, directory entries one per command.
//
// Names are 1 to 103 characters (102 for the list commands), else 4; a
// driver without the extended mailbox gives 2; "not found" is always 3; a
// buffer that is too small gives 7 with the needed size or count.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvtaccess {

enum FlashObjectOpcode : uint8_t {
  COMMON_GET_FW_VERSION = 0x23,
  COMMON_READ_OBJECT = 0xAB,
  COMMON_WRITE_OBJECT = 0xAC,
  COMMON_READ_OBJECT_LIST = 0xAD,
  COMMON_DELETE_OBJECT = 0xAE,
};

// Places of the object request (offsets from the request header).
inline constexpr uint32_t kObjLength = 16;       // desired / actual length; list: u16 count, u16 index
inline constexpr uint32_t kObjOffset = 20;       // byte offset; read reply bit 31 end; write reply change status
inline constexpr uint32_t kObjName = 24;
inline constexpr uint32_t kObjNameField = 104;
inline constexpr uint32_t kObjDescriptorCount = 128;
inline constexpr uint32_t kObjDescriptors = 132;
inline constexpr uint32_t kObjDescriptorSize = 12;
inline constexpr uint32_t kObjRequestBase = 116;  // request length without descriptors
inline constexpr uint32_t kObjDeleteRequest = 112;
inline constexpr uint32_t kObjFwVersionRequest = 64;
inline constexpr uint32_t kObjLastPiece = 1u << 31;
inline constexpr uint32_t kObjNoFlag = 1u << 30;  // write: set when the caller's flag is 0
inline constexpr uint32_t kObjEndOfObject = 1u << 31;
inline constexpr uint32_t kObjPiece = 1024;
inline constexpr uint32_t kObjMaxName = 103;
inline constexpr uint32_t kObjMaxListName = 102;
inline constexpr uint32_t kObjCommandDelayMs = 300000;

// Response status / additional status of a missing object.
inline constexpr uint8_t kObjStatusFailed = 1;
inline constexpr uint8_t kObjAddlNotFound = 0xA0;

// Results besides the RM statuses.
inline constexpr uint32_t ERROR_REBOOT_REQUIRED = 0xFFE80000u;
inline constexpr uint32_t ERROR_RESET_REQUIRED = 0xFFE90000u;
inline constexpr uint32_t kObjShortImage = 197;
inline constexpr uint32_t kObjIncompatibleImage = 194;
inline constexpr uint32_t kObjReadingResource = 199;
inline constexpr uint32_t kObjOpeningResource = 200;
inline constexpr uint32_t kObjBadSignature = 203;
inline constexpr uint32_t kObjMissingSignature = 209;
inline constexpr uint32_t kObjUnsupportedModel = 24;
inline constexpr uint32_t kObjBadImageSignature = 245;

// A directory entry as the adapter returns it.
struct ObjectDirEntry {
  uint32_t typeWord;  // bits 29-31: 0 normal, 1 directory, 2 linked
  uint32_t info;      // size (normal), elements (directory), handle (linked)
  char name[24];
  char revisionName[128];
};
static_assert(sizeof(ObjectDirEntry) == 160, "directory entry");
inline uint32_t ObjectEntryType(const ObjectDirEntry& e) { return e.typeWord >> 29; }

// The known objects, in the order the size table lists them.
inline constexpr const char* kKnownObjectNames[] = {
    "/prg/srb.prg",     "/prg/sp_boot.prg",  "/prg/sp_common.prg", "/prg/sp_fc3.prg",  "/prg/sp_fc4.prg",
    "/prg/sp_ntr.prg",  "/prg/sp_fbt.prg",   "/prg/sp_diags.prg",  "/prg/ulp_fc3.prg", "/prg/ulp_fc4.prg",
    "/prg/ulp_ntr.prg", "/prg/ulp_fbt.prg",  "/prg/ulp_diags.prg", "/prg/wol.prg",     "/vpd/fc_pf.vpd",
    "/vpd/fc_bf.vpd",   "/vpd/fc_vf.vpd",    "/vpd/ntr_pf.vpd",    "/vpd/ntr_bf.vpd",  "/vpd/ntr_vf.vpd",
    "/vpd/iscsi_pf.vpd", "/vpd/iscsi_bf.vpd", "/vpd/iscsi_vf.vpd", "/xrom/fc.xrom",    "/xrom/ntr.xrom",
    "/xrom/iscsi.xrom", "/dbg/dump.bin",
};
inline constexpr size_t kKnownObjectCount = sizeof(kKnownObjectNames) / sizeof(kKnownObjectNames[0]);
inline constexpr const char* kFirmwareObject = "/prg";

// A VPD object: a 140-byte header, the data, 4 trailing bytes.
inline constexpr uint32_t kVpdObjectHeader = 140;
inline constexpr uint32_t kVpdObjectOverhead = 144;
inline constexpr uint32_t kVpdObjectMax = 2048;

// Image file header: 140 bytes; the first three words stored big-endian.
struct ImageHeader {
  uint32_t words[35];
};
static_assert(sizeof(ImageHeader) == 140, "image header");
inline constexpr uint32_t kImageSignatureTypeOne = 0xFEAA0001u;
inline constexpr uint32_t kImageIdTypeOne = 0xF7A2;
inline constexpr uint32_t kImageSignatureTypeThree = 0xFEAA0003u;
inline constexpr uint32_t kImageIdTypeThree = 0xF70C;

uint32_t SLI_CFG_GetObjectListCount(uint32_t board, const char* directory, uint32_t* count);
// 7 with *count = the directory's entry count when 'capacity' is smaller.
uint32_t SLI_CFG_ListObjects(uint32_t board, ObjectDirEntry* entries, uint32_t capacity, const char* directory,
                             uint32_t* count);
uint32_t SLI_CFG_GetObjectSize(uint32_t board, const char* name, uint32_t* size);
// No buffer, a zero length or one below the size: 7 with *length = the
// size; a length that is not a multiple of 4: 4.
uint32_t SLI_CFG_ReadObject(uint32_t board, const char* name, uint8_t* buffer, uint32_t bufferLength,
                            uint32_t* length);
// 194 for a length that is not a multiple of 4; ERROR_REBOOT_REQUIRED or
// ERROR_RESET_REQUIRED when the completed write needs one to take effect;
// 203, 209, 24 for signature and model mismatches.
uint32_t SLI_CFG_WriteObject(uint32_t board, const char* name, const uint8_t* data, uint32_t length,
                             uint32_t* written, int32_t flag);
uint32_t SLI_CFG_DeleteObject(uint32_t board, const char* name);

// Write a file (a Windows path text) into an object: 4 no file name, 200
// when it cannot be opened, 8 no memory, else the write's result.
uint32_t FFS_DownloadFile(uint32_t board, const char* objectName, const char* fileName);
uint32_t FFS_DownloadFirmware(uint32_t board, const char* fileName);
// The VPD data of a VPD object: 7 with *length the needed size when
// 'vpdLength' is smaller; 188 for an object too short to hold a VPD.
uint32_t FFS_ReadVPD(uint32_t board, const char* objectName, uint8_t* vpd, uint32_t vpdLength, uint32_t* length);
// Two 32-byte firmware version texts.
uint32_t SLI_CFG_GetFwVersion(uint32_t board, char versions[64]);

// Read and check an image file's header: 199 cannot be opened, 197 shorter
// than the header, 245 signature or id wrong.
uint32_t ReadImageHeaderTypeOne(ImageHeader* header, const char* fileName);
uint32_t ReadImageHeaderTypeThree(ImageHeader* header, const char* fileName);

}  // namespace kvtaccess
