// A physical network port of a converged adapter: its "PortDiscoveryAnd
// Configuration" group, the functions it carries (not owned) and the FCoE
// data the adapter copies in from the Fibre Channel record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/TraceLogFile.h"
#include "core/CnaManager.h"
#include "cna/mal/MalOperations.h"
#include "core/converged/CnaFunction.h"

namespace coremodel {

using core::TraceLogFile;

// The 10GBASE-T PHY's values (the port's "BaseT10G" group).
struct BaseT10GValues {
  // Fields of the "10GBaseTDiagStatus" word.
  uint32_t statusTopByte = 0;     // bits 24-31: length estimation
  uint32_t statusLineRates = 0;   // bits 16-18
  uint32_t statusBit5 = 0;        // auto-negotiation
  uint32_t statusBit3 = 0;        // link speed auto-negotiated
  uint32_t statusBit0 = 0;        // link partner auto-negotiates
  uint32_t averageMse[4] = {};    // pairs A-D
  uint32_t temperature = 0;       // as read
  uint32_t pairSnr[4] = {};       // pairs A-D
  uint32_t nvpValue = 0;
  uint32_t linkDownReason = 0;
  uint32_t mdiPllEvents = 0;
  uint32_t spareCounter1 = 0;
  uint32_t emiEvents = 0;
  uint64_t phyFrames = 0;
  uint32_t spareCounter2 = 0;
  // The 64-bit counters, each as the PHY's two words.
  uint64_t timeSinceLink = 0;
  uint64_t ldpcFrameErrors = 0;
  uint64_t phyCrcErrors = 0;
};

// The control block of one loopback run: the test routines add their
// counts to it over the whole run.
struct NODA_DiagCtl {
  uint8_t run = 0;  // 1 while the routines may run
  uint8_t stopOnErrors = 0;
  uint8_t loopbackType = 0;  // 1 MAC, 2 PHY, 3 external
  char pattern[9] = {};
  uint32_t byteCount = 0;
  int32_t cycles = 0;  // of the current batch
  int32_t completeCycles = 0;
  int32_t errorCycles = 0;
  int32_t transmitErrors = 0;
  int32_t receiveErrors = 0;
  int32_t dataMiscompares = 0;
};

// The test routines of the loopback, MDIO and TDR tests.
uint32_t RunHostToDDRDMATest(uint32_t adapterTag, NODA_DiagCtl* ctl);
uint32_t HostToDDRDMAPass(uint32_t adapterTag, int32_t cycles, NODA_DiagCtl* ctl);
uint32_t RunNetworkLoopBackTest(uint32_t adapterTag, uint8_t port, NODA_DiagCtl* ctl);
uint32_t NetworkLoopBackPass(uint32_t adapterTag, uint8_t port, int32_t cycles, NODA_DiagCtl* ctl);
uint32_t RunMDIOSelfTest(uint32_t portTag, uint32_t* result);
uint32_t RunTDRTest(uint32_t portTag, mal::Mal10GBaseTTdrResults* tdr);

class CnaPort {
 public:
  CnaPort(uint32_t tag, TraceLogFile* log) : tag(tag), log_(log) {}
  CnaPort(const CnaPort&) = delete;
  CnaPort& operator=(const CnaPort&) = delete;

  uint32_t GetPortProps();
  // Link state and port state only.
  uint32_t UpdateLinkState();
  // 3 beacon on, 2 off, 1 any other value or a failed read.
  uint32_t GetBeaconState();
  // 3 on, 2 off; any other state gives 4 and sends nothing.
  uint32_t SetBeaconState(uint32_t state);
  // Transmit throttle: 1 for a null value; every failure of the read or
  // write gives 251.
  uint32_t GetTxThrottle(uint32_t* value);
  uint32_t SetTxThrottle(uint32_t value);
  // Mode 1 default, 2 auto-negotiate, 3 force (else 4, nothing sent); a
  // cable length outside 0-127 is sent as absent.
  uint32_t SetPhyPortSpeed(const char* speed, uint32_t mode, int32_t cableLength);
  // "ErasePortandDiscoveryConfiguration": 247 when done (after a reboot).
  uint32_t ErasePortConfiguration();
  // Runs the "ConfigureProvisionInfo" action of the VN-tag profile of
  // the function with the record's provisioning text.
  uint32_t SetVNTagConfigInfo(const core::VNTagConfigInfo* info, uint32_t functionNumber);
  // Kinds 8 host-to-DDR DMA, 9 MAC, 10 PHY, 11 external loopback, in
  // batches; a cancel request (DiagState 4) is seen between batches. 1
  // when no batch ran or the last one failed.
  uint32_t CNALoopback(uint32_t kind, uint32_t count, uint32_t stopOnErrors, uint32_t infinite, uint8_t* pattern,
                       core::RM_DiagResults* results);
  uint32_t CNAMDIOSelfTest(core::RM_DiagResults* results);
  uint32_t CNATDRTest(core::RM_DiagResults* results, core::TdrResults* tdr);
  // "10Gb,1Gb" becomes "10Gb,1Gb,10Gb/1Gb": the text, then every run of
  // two or more of its speeds, fastest first.
  void ExpandAutoNegSpeeds();
  // The numbers of the 'count' items of 'list' that end in 'unit', in
  // descending order, appended to 'out'.
  static void ParseSpeedList(uint32_t count, const std::string& unit, const std::string& list,
                             std::vector<int32_t>* out);

  uint32_t tag;
  uint32_t portState = 1;
  uint32_t beaconState = 0;
  std::string portName;
  std::string spareText = "Not Available";
  std::string interfaceType;
  int32_t instance = -1;
  int32_t portNumber = -1;
  int32_t portNameNumber = -1;
  std::string adapterSerial;
  std::string modelText;
  Wwn8 fcoeWwpn{};
  int32_t fcoeBoardNumber = -1;
  uint32_t linkState = 0;
  uint32_t fcoePortState = 0;
  uint32_t phyType = 0;
  std::string fcoeLinkSpeed = "Not Available";
  std::vector<CnaFunction*> functions;
  CnaAdapter* adapter = nullptr;
  uint32_t nicCount = 0;
  uint32_t iscsiCount = 0;
  uint32_t fcoeCount = 0;
  uint8_t baseT10G = 0;
  // Speed settings; empty until read (they read "n/a" on ports without).
  std::string autoNegSpeeds;
  std::string forcedSpeeds;
  std::string configuredSpeed;
  uint32_t speedMode = 0;
  uint32_t dacCableLength = 0;
  BaseT10GValues baseT;

 private:
  // The "BaseT10G" attributes and counters; the status of the reads.
  uint32_t ReadBaseT10G();
  // "<head><status> .phys tag= <tag>" to the trace log, when there is one.
  void Trace(const char* head, uint32_t status) const;

  TraceLogFile* log_;
};

}  // namespace coremodel
