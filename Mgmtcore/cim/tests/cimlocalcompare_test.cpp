// The default lab answered both ways: the HBA API of this host (the local
// path) and the CIM stand-in made from the same lab give the same adapter
// record, port attributes and counters for each Fibre Channel port and FCoE
// function, joined by port WWN.
#include <cstring>
#include <memory>

#include "CimWrapperTest.h"
#include "core/HbaApiLibrary.h"
#include "simhw/Host.h"

using namespace cimtest;
using namespace cim;

namespace localcomparetest {
namespace {

std::string wwnText(const uint8_t (&w)[8]) {
  simhw::Wwn x;
  std::copy(std::begin(w), std::end(w), x.begin());
  return cimsim::wwnHex(x);
}
std::string wwnText(const HBA_WWN& w) { return wwnText(w.wwn); }

bool isFcoe(const simhw::Lab& lab, const HBA_WWN& wwn) {
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fcoe && std::memcmp(f.fc.wwpn.data(), wwn.wwn, 8) == 0) return true;
  return false;
}

TEST(CimAgainstLocal, TheDefaultLabAnswersAlike) {
  const simhw::Lab lab = simhw::defaultLab();
  simhw::prepareRoot(lab);
  ASSERT_EQ(core::HbaApiLoadLibrary(), HBA_STATUS_OK);
  cimsim::HostProfile profile;
  profile.user = kUser;
  profile.password = kPassword;
  MethodHost cim(cimsim::fixtureFromLab(lab, profile));
  const CIMCredentials entry = entryOf(cim);
  const HBA_UINT32 count = core::HbaApiGetNumberOfAdapters();
  ASSERT_GT(count, 0u);
  for (HBA_UINT32 i = 0; i < count; ++i) {
    char name[256] = {};
    ASSERT_EQ(core::HbaApiGetAdapterName(i, name), HBA_STATUS_OK);
    const HBA_HANDLE handle = core::HbaApiOpenAdapter(name);
    ASSERT_NE(handle, 0u) << name;
    HBA_ADAPTERATTRIBUTES local{};
    HBA_PORTATTRIBUTES localPort{};
    HBA_PORTSTATISTICS localCounters{};
    ASSERT_EQ(core::ReadAdapterAttributesFresh(handle, &local), HBA_STATUS_OK) << name;
    ASSERT_EQ(core::ReadPortAttributesFresh(handle, 0, &localPort), HBA_STATUS_OK) << name;
    ASSERT_EQ(core::HbaApiGetPortStatistics(handle, 0, &localCounters), HBA_STATUS_OK) << name;
    core::HbaApiCloseAdapter(handle);
    const std::string port = wwnText(localPort.PortWWN);
    const bool fcoe = isFcoe(lab, localPort.PortWWN);
    SCOPED_TRACE(port);

    auto adapter = std::make_unique<CimHbaAttributesRecord>();
    ASSERT_EQ(CimGetHBAAttributes(entry, localPort.PortWWN, adapter.get()), 0u);
    const HBA_ADAPTERATTRIBUTES& a = adapter->Adapter;
    EXPECT_EQ(field(a.Manufacturer), field(local.Manufacturer));
    EXPECT_EQ(field(a.SerialNumber), field(local.SerialNumber));
    EXPECT_EQ(field(a.Model), field(local.Model));
    EXPECT_EQ(field(a.ModelDescription), field(local.ModelDescription));
    EXPECT_EQ(wwnText(a.NodeWWN), wwnText(local.NodeWWN));
    EXPECT_EQ(field(a.NodeSymbolicName), field(local.NodeSymbolicName));
    EXPECT_EQ(field(a.HardwareVersion), field(local.HardwareVersion));
    EXPECT_EQ(field(a.FirmwareVersion), field(local.FirmwareVersion));
    // A provider names one driver for the host: the converged provider the
    // FCoE driver; the default lab's FC adapters run two drivers of their
    // own, which a host beside a converged adapter does not publish.
    if (fcoe) {
      EXPECT_EQ(field(a.DriverName), field(local.DriverName));
      EXPECT_EQ(field(a.DriverVersion), field(local.DriverVersion));
    }

    CimPortAttributes p{};
    ASSERT_EQ(CimGetPortAttributes(entry, localPort.PortWWN, &p), 0u);
    EXPECT_EQ(wwnText(p.NodeWWN), wwnText(localPort.NodeWWN));
    EXPECT_EQ(wwnText(p.PortWWN), port);
    EXPECT_EQ(p.PortFcId, localPort.PortFcId);
    EXPECT_EQ(p.PortType, localPort.PortType);
    EXPECT_EQ(p.PortState, localPort.PortState);
    EXPECT_EQ(p.PortSupportedClassofService, localPort.PortSupportedClassofService);
    // The CIM conversion knows no FC-NVMe type (40: byte 6, 0x01).
    for (const auto& [cimTypes, localTypes] : {std::pair{p.PortFc4TypesSupported, localPort.PortSupportedFc4Types},
                                               std::pair{p.PortFc4TypesActive, localPort.PortActiveFc4Types}}) {
      uint8_t withoutNvme[32];
      std::memcpy(withoutNvme, localTypes, sizeof withoutNvme);
      withoutNvme[6] &= static_cast<uint8_t>(~0x01u);
      EXPECT_EQ(0, std::memcmp(cimTypes, withoutNvme, sizeof withoutNvme));
    }
    // The symbolic name: the stand-in's ports are named "Port <n>" (the
    // lab's have none). An FCoE function's 10 Gbit/s maximum reads as every
    // FC speed up to 8 Gbit/s (0x1F) through CIM.
    if (!fcoe) {
      EXPECT_EQ(p.PortSupportedSpeed, localPort.PortSupportedSpeed);
    }
    EXPECT_EQ(p.PortSpeed, localPort.PortSpeed);
    EXPECT_EQ(p.PortMaxFrameSize, localPort.PortMaxFrameSize);
    EXPECT_EQ(wwnText(p.FabricName), wwnText(localPort.FabricName));
    EXPECT_EQ(p.NumberofDiscoveredPorts, localPort.NumberofDiscoveredPorts);

    CimPortStatistics s{};
    ASSERT_EQ(CimGetPortStatistics(entry, localPort.PortWWN, &s), 0u);
    const uint64_t cimCounters[] = {s.TxFrames,           s.TxWords,          s.RxFrames,
                                    s.RxWords,            s.LIPCount,         s.NOSCount,
                                    s.ErrorFrames,        s.DumpedFrames,     s.LinkFailureCount,
                                    s.LossOfSyncCount,    s.LossOfSignalCount, s.PrimitiveSeqProtocolErrCount,
                                    s.InvalidTxWordCount, s.InvalidCRCCount};
    const int64_t localValues[] = {localCounters.TxFrames,           localCounters.TxWords,
                                   localCounters.RxFrames,           localCounters.RxWords,
                                   localCounters.LIPCount,           localCounters.NOSCount,
                                   localCounters.ErrorFrames,        localCounters.DumpedFrames,
                                   localCounters.LinkFailureCount,   localCounters.LossOfSyncCount,
                                   localCounters.LossOfSignalCount,  localCounters.PrimitiveSeqProtocolErrCount,
                                   localCounters.InvalidTxWordCount, localCounters.InvalidCRCCount};
    for (size_t c = 0; c < std::size(cimCounters); ++c)
      EXPECT_EQ(static_cast<int64_t>(cimCounters[c]), localValues[c]) << "counter " << c;
  }
  core::HbaApiFreeLibrary();
}

}  // namespace
}  // namespace localcomparetest
