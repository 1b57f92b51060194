// Printers of the MAL self-test: what one MAL read returns for one node,
// as labelled lines on standard output. Each returns the read's status
// and prints nothing when it fails. A CHAP secret is never printed: its
// line shows kSecretMask.
#pragma once
#include <cstdint>

namespace mal {

inline constexpr const char* kSecretMask = "********";

void PrintMacAddress(const uint8_t mac[6]);
void PrintIpAddress(const uint8_t address[4]);

// Tests 1 to 12: the instances of one enumeration (test 1 takes no tag).
uint32_t PrintEnumeration(uint32_t test, uint32_t tag);
// Test 21: the title first; entries 0-1023 the filter picks, stopping at
// the first that cannot be read (its status); 4 when it picks none.
uint32_t PrintEventLog(uint32_t controller, uint32_t filter);
uint32_t PrintVKProperties(uint32_t controller);          // test 20
uint32_t PrintPortPhysicalProperties(uint32_t port);      // test 30
uint32_t PrintiSCSIPhysicalProperties(uint32_t iscsiFunction);  // test 32
uint32_t PrintNicPhysicalProperties(uint32_t nicFunction);      // test 34
uint32_t PrintNicConfigProperties(uint32_t iscsiFunction);      // test 38
// Tests 40, 50 and 70 print a mask in place of each CHAP secret.
uint32_t PrintiSCSILogicalProperties(uint32_t logicalHba);      // test 40
uint32_t PrintiSCSIStatistics(uint32_t logicalHba);             // test 44
// 'filter' picks one portal by position, 0xFFFFFFFF all; 6 beyond the list.
uint32_t PrintSendTargetPortals(uint32_t logicalHba, uint32_t filter);  // test 45
uint32_t PrintSendTargetPortalProperties(uint32_t sendTargetPortal);    // test 50
uint32_t PrintTargetProperties(uint32_t target);                        // test 70
uint32_t PrintSessionProperties(uint32_t session);                      // test 80
uint32_t PrintTcpIpConfig(uint32_t iscsiFunction);        // test 36
uint32_t PrintLunProperties(uint32_t lun);                // test 81
uint32_t PrintLldpProperties(uint32_t port);              // test 100
uint32_t PrintDcbxPortVars(uint32_t port);                // test 102
uint32_t PrintPfcProperties(uint32_t port);               // test 104
// 'filter' picks one of the 8 groups (15 entries), 0xFFFFFFFF all; a
// filter beyond them prints no group and is no error.
uint32_t PrintPgProperties(uint32_t port, uint32_t filter);     // test 106
uint32_t PrintAppTlvControlBits(uint32_t port);                 // test 110
uint32_t PrintAppTlvEntries(uint32_t port, uint32_t filter);    // test 112
uint32_t PrintPersonalityInfo(uint32_t controller);       // test 210
// 'filter' picks one entry by position, 0xFFFFFFFF all; 6 beyond the list.
uint32_t PrintArpTable(uint32_t iscsiFunction, uint32_t filter);    // test 391
uint32_t PrintRouteTable(uint32_t iscsiFunction, uint32_t filter);  // test 394
uint32_t PrintiSNSProperties(uint32_t iscsiFunction);                // test 381
uint32_t PrintExtFATLogConfig(uint32_t controller);       // test 400
uint32_t Print10GBaseTAttributes(uint32_t port);          // test 410
uint32_t Print10GBaseTStatistics(uint32_t port);          // test 411
uint32_t Print10GBaseTSelfTestResult(uint32_t port);      // test 412
uint32_t Print10GBaseTTdrResults(uint32_t port);          // test 413
uint32_t PrintChannelMgmtCnaInfo(uint32_t controller);    // test 420
uint32_t PrintChannelProperties(uint32_t channel);        // test 421
uint32_t PrintChannels(uint32_t port);                    // test 422

}  // namespace mal
