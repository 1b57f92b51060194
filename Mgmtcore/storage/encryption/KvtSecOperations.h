// The disk-encryption operations over the client library's KvtSec_ entry
// points: one library call each, with the conversion between the
// library's records and the caller's (layouts below, in bytes).
//
// Every operation first answers the library's kept status when it is not
// 0 (the list operations go on after -10017, "more entries"), then 501
// when the entry point is missing, then 21 for a bad argument (a missing
// pointer, an empty required text, a count of 0, a text longer than its
// record: identifiers 128 bytes, E-adapter ids 1,024, key-manager client
// names 80), 35 when memory runs out; the library's result then becomes
// the kept status: 0 converts and answers 0, -10017 answers 7 with the
// count needed, any other answers 500. One lock serialises the load, the
// close and every call, so threads may share the library.
//
// Caller records: E-adapter 1,284 (id 1,024, u32 port at 1,024, OS path 256
// at 1,028); E-LUN id 128; E-LUN information 296 + 144 a range (u32 status,
// device path 256 at 4, 8 u32 at 260, u32 range count at 292 - the
// capacity on entry - and ranges of u64 offset, u64 size, physical LUN id
// 128 at 16); key-manager client name 80; key-manager version text 100;
// library information: text 256 and three u32; server key 1,028 (text at
// 4); key attribute 520 (name at 4, value at 72); E-LUN migration status
// 176 (physical LUN id 128, u32 state, u32 status, u64 total and
// completed blocks, u32 soft and hard errors, 8-byte start and end times).
#pragma once
#include <cstdint>

namespace storage {

inline constexpr uint32_t kEAdapterRecord = 1284;
inline constexpr uint32_t kELunIdRecord = 128;
inline constexpr uint32_t kELunInfoHeader = 296;
inline constexpr uint32_t kELunRangeRecord = 144;
inline constexpr uint32_t kClientNameRecord = 80;
inline constexpr uint32_t kServerKeyRecord = 1028;
inline constexpr uint32_t kKeyAttributeRecord = 520;
inline constexpr uint32_t kMigrationRecord = 176;
inline constexpr uint32_t kKvtSecInfoText = 256;
inline constexpr uint32_t kKeyManagerVersionText = 100;

// Crypto parameter indexes 0-12 and their library codes (compared in their
// low 24 bits).
inline constexpr int32_t kCryptoIndexCount = 13;
uint32_t CryptoCodeOfIndex(int32_t index);
int32_t CryptoIndexOfCode(uint32_t code);  // -1 outside the table

uint32_t _IntListEAdapters(int32_t* count, void* list);
uint32_t _IntSetSoftwareEncryption(const char* adapter, int32_t option);
uint32_t _IntAssociateELun(const char* lun, const char* file);
uint32_t _IntExportELunAssociation(const char* lun, const char* file);
uint32_t _IntGetELunInformation(const char* lun, void* information);
uint32_t _IntListELuns(int32_t* count, void* list);
uint32_t _IntProvisionELun(const char* lun);
uint32_t _IntGetCryptoParams(int32_t* index);
uint32_t _IntSetCryptoParams(int32_t index);
uint32_t _IntListCryptoParams(int32_t* count, void* list);
uint32_t _IntShredELun(const char* lun);
uint32_t _IntUnprovisionELun(const char* lun);
uint32_t _IntConfigureKeyManagerClient(const char* file);
uint32_t _IntGetKeyManagerClientParamsFile(const char* file);
uint32_t _IntGetKeyManagerVersion(char* version);
uint32_t _IntGetSelectedKeyManagerClient(char* client);
uint32_t _IntInitializeKeyManagerClient();
uint32_t _IntListKeyManagerClients(int32_t* count, void* list);
uint32_t _IntSelectKeyManagerClient(const char* client);
uint32_t _IntGetKvtSecInfo(char* text, uint32_t* values);
uint32_t _IntApplyPolicy(const char* file);
uint32_t _IntGetPolicyFile(const char* file);
uint32_t _IntCreateServerKey(int32_t keySize, char* key);
uint32_t _IntInstallServerKeys(const char* file);
uint32_t _IntListServerKeys(int32_t* count, void* list);
uint32_t _IntListServerKeyAttributes(const char* key, int32_t* count, void* list);
uint32_t _IntGetELunMigrationStatus(const char* lun, int32_t* count, void* list);
uint32_t _IntPauseELunMigration(const char* lun);
uint32_t _IntResumeELunMigration(const char* lun);
uint32_t _IntStartELunMigration(const char* lun);
uint32_t _IntStopELunMigration(const char* lun);
// The text of the kept status.
const char* _IntGetKvtSecErrorString();

}  // namespace storage
