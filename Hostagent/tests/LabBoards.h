// A one-adapter lab with an 8Gb board of one port, prepared in this test
// process's root and its adapter model started as the agent starts it.
#pragma once
#include <vector>

#include "access/CoreServices.h"
#include "access/MiniportBoards.h"
#include "core/AdapterFacade.h"
#include "core/HbaApiLibrary.h"
#include "core/LocalAdapterTable.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "zdl/zdl.h"

namespace agenttest {

// The port's WWN; the board is 'deviceId' of the lab maker, 'switches':
// features the board answers otherwise; the port sees 'targets' targets.
inline simhw::Wwn StartOnePortLab(const std::vector<simhw::FeatureSwitch>& switches = {},
                                  uint16_t deviceId = 0xF100, uint32_t targets = 0) {
  simhw::LabBuilder b;
  b.fcAdapter("fc0", deviceId, 1);
  if (targets != 0) b.targets(0, targets, 1);
  b.function(0, simhw::FunctionKind::Fc).featureSwitches = switches;
  simhw::prepareRoot(b.build());
  ZDL_FreeDiagEnv();  // the driver library scanned before this root existed
  const uint32_t boards = kvtaccess::OpenMiniportBoards();
  core::InstallAccessCoreServices();
  core::HbaApiLoadLibrary();
  core::InitBoardNumberMap(boards);
  return simhw::currentLab().adapters.at(0).ports.at(0).functions.at(0).fc.wwpn;
}

inline void StopOnePortLab() {
  kvtaccess::CloseMiniportBoards();
  kvtaccess::ResetCoreServices();
}

}  // namespace agenttest
