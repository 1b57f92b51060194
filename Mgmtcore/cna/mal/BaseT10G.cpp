// The 10GBASE-T copper PHY of a port: attributes, counters, NVP, the MDIO
// self test and the TDR cable test (the port's "BaseT10G" group).
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"

namespace mal {

namespace {

uint32_t findPhy(uint32_t port, uint32_t* phy) { return findGroup(port, "BaseT10G", phy); }

// The tests complete inside the action; a failure traces NODA's reason.
uint32_t runPhyAction(uint32_t port, const char* name) {
  uint32_t phy = 0;
  if (uint32_t s = findPhy(port, &phy)) return s;
  ActionBlock block;
  return actionOutcome(runAction(phy, name, block));
}

}  // namespace

uint32_t MAL_10GBaseT_GetAttributes(uint32_t port, Mal10GBaseTAttributes* a) {
  uint32_t phy = 0;
  if (uint32_t s = findPhy(port, &phy)) return s;
  if (uint32_t s = readAll(MAL_ReadInt32Properties, phy,
                           {field("TimeSinceLinkHigh", &a->TimeSinceLinkHigh),
                            field("TimeSinceLinkLow", &a->TimeSinceLinkLow),
                            field("AverageMSEPairA", &a->AverageMSEPair[0]),
                            field("AverageMSEPairB", &a->AverageMSEPair[1]),
                            field("AverageMSEPairC", &a->AverageMSEPair[2]),
                            field("AverageMSEPairD", &a->AverageMSEPair[3]), field("LDPCFrameHigh", &a->LDPCFrameHigh),
                            field("LDPCFrameLow", &a->LDPCFrameLow), field("PHYCRC8High", &a->PHYCRC8High),
                            field("PHYCRC8Low", &a->PHYCRC8Low), field("Temperature", &a->Temperature)}))
    return s;
  if (uint32_t s = readAll(MAL_ReadHex32Properties, phy,
                           {field("10GBaseTDiagStatus", &a->DiagStatus), field("PairASNR", &a->PairSNR[0]),
                            field("PairBSNR", &a->PairSNR[1]), field("PairCSNR", &a->PairSNR[2]),
                            field("PairDSNR", &a->PairSNR[3])}))
    return s;
  // Not every PHY reports its NVP: its failure is not reported.
  readAll(MAL_ReadInt32Properties, phy, {field("NVPValue", &a->NVPValue)});
  return readAll(MAL_ReadInt32Properties, phy, {field("PhyLinkDownReason", &a->PhyLinkDownReason)});
}

uint32_t MAL_10GBaseT_GetStatistics(uint32_t port, Mal10GBaseTStatistics* s) {
  uint32_t phy = 0;
  if (uint32_t st = findPhy(port, &phy)) return st;
  // The frame counter is not reported by every PHY (it reads 0).
  readAll(MAL_ReadInt64Properties, phy, {field("PHYFrameCounter", &s->PHYFrameCounter)});
  uint32_t pll = 0;
  uint32_t emi = 0;
  const uint32_t status =
      readAll(MAL_ReadInt32Properties, phy, {field("MDIPLLEventCounter", &pll), field("10GEMIEventCounter", &emi)});
  s->MDIPLLEventCounter = pll;
  s->EMIEventCounter10G = emi;
  return status;
}

uint32_t MAL_10GBaseT_ClearCounters(uint32_t port) {
  uint32_t phy = 0;
  if (uint32_t s = findPhy(port, &phy)) return s;
  int32_t supported = 2;
  if (uint32_t s = readAll(MAL_ReadBoolProperties, phy, {field("IsClearCountersSupported", &supported)})) return s;
  // Only a plain "no" refuses; an unknown answer is tried.
  if (supported == 0) return kMalFirmwareUnsupported;
  ActionBlock block;
  return runAction(phy, "ClearCounters", block);
}

uint32_t MAL_10GBaseT_GetSelfTestResult(uint32_t port, uint32_t* result) {
  uint32_t phy = 0;
  if (uint32_t s = findPhy(port, &phy)) return s;
  return readAll(MAL_ReadInt32Properties, phy, {field("SelfTestResult", result)});
}

uint32_t MAL_10GBaseT_GetTDRResults(uint32_t port, Mal10GBaseTTdrResults* r) {
  uint32_t phy = 0;
  if (uint32_t s = findPhy(port, &phy)) return s;
  return readAll(MAL_ReadInt32Properties, phy,
                 {field("PairAResult", &r->PairResult[0]), field("PairBResult", &r->PairResult[1]),
                  field("PairCResult", &r->PairResult[2]), field("PairDResult", &r->PairResult[3]),
                  field("PairALengthEstimation", &r->PairLengthEstimation[0]),
                  field("PairBLengthEstimation", &r->PairLengthEstimation[1]),
                  field("PairCLengthEstimation", &r->PairLengthEstimation[2]),
                  field("PairDLengthEstimation", &r->PairLengthEstimation[3]), field("NVPUsed", &r->NVPUsed)});
}

uint32_t MAL_10GBaseT_SetCableNVP(uint32_t port, int32_t nvp) {
  uint32_t phy = 0;
  if (uint32_t s = findPhy(port, &phy)) return s;
  return writeTextf(phy, "NVPValue", "%d", nvp);
}

uint32_t MAL_10GBaseT_RunSelfTest(uint32_t port) { return runPhyAction(port, "SelfTest"); }
uint32_t MAL_10GBaseT_RunTDR(uint32_t port) { return runPhyAction(port, "RunTDR"); }

}  // namespace mal
