// The hidden test console of the bridge chip: numbered tests that run
// exactly the chip commands they name and print what they read to the
// standard output of the process that runs them. Only an administrator may
// run it, a remote request only with secure management on (2 otherwise);
// a board without the chip gives 251, an unknown test 4.
#pragma once
#include <cstdint>

namespace bridge {

uint32_t CRM_OstrelTest(uint32_t board, uint32_t test, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                        uint32_t a5, uint32_t a6);

// One issuer per test (its number beside it): the board and the arguments
// the test uses. Each prints its "Issuing" line and what it read.
uint32_t CRM_OstrelTest_ResetOperational(uint32_t board);   // 1
uint32_t CRM_OstrelTest_ResetGolden(uint32_t board);        // 2
uint32_t CRM_OstrelTest_SetModeMaintenance(uint32_t board); // 3
uint32_t CRM_OstrelTest_SetModeNormal(uint32_t board);      // 4
// 21 for more than 1024 words.
uint32_t CRM_OstrelTest_ReadMem(uint32_t board, uint32_t address, uint32_t count);  // 5
// 4 for more than four words.
uint32_t CRM_OstrelTest_WriteMem(uint32_t board, uint32_t address, uint32_t count, uint32_t w0, uint32_t w1,
                                 uint32_t w2, uint32_t w3);  // 6
uint32_t CRM_OstrelTest_SetFruData(uint32_t board, uint32_t mac0High, uint32_t mac0Low, uint32_t mac1High,
                                   uint32_t mac1Low, uint32_t flags);  // 7
uint32_t CRM_OstrelTest_Loopback(uint32_t board, uint32_t portId, uint32_t mode);  // 8
uint32_t CRM_OstrelTest_Diagnostic(uint32_t board, uint32_t loops);                // 9
uint32_t CRM_OstrelTest_Panic(uint32_t board);                                     // 10
uint32_t CRM_OstrelTest_GetAsicStats(uint32_t board);                              // 21
uint32_t CRM_OstrelTest_GetConfig(uint32_t board);                                 // 22
uint32_t CRM_OstrelTest_GetDiagLog(uint32_t board);                                // 23
uint32_t CRM_OstrelTest_GetFruData(uint32_t board);                                // 24
uint32_t CRM_OstrelTest_GetInit(uint32_t board);                                   // 25
// 4 for a port id above 1.
uint32_t CRM_OstrelTest_GetLbMode(uint32_t board, uint32_t portId);  // 26
// 21 for an id above 3.
uint32_t CRM_OstrelTest_GetLifStats(uint32_t board, uint32_t lifId);  // 27
uint32_t CRM_OstrelTest_GetLogConfig(uint32_t board);                 // 28
// 'logId' 99 reads every log; 21 for another id that is no log.
uint32_t CRM_OstrelTest_GetLogData(uint32_t board, uint32_t logId);  // 29
uint32_t CRM_OstrelTest_GetPanicLog(uint32_t board);                 // 30
// 21 for an id above 5.
uint32_t CRM_OstrelTest_GetPortStats(uint32_t board, uint32_t portId);  // 31
uint32_t CRM_OstrelTest_GetSfpData(uint32_t board);                    // 32

}  // namespace bridge
