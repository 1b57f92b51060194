// What each CIM method makes of a failure it does not expect: the provider
// throws a CIM error where the method enumerates (or answers a type the
// method reads strictly). A method in the frame leaves as
// CIMException(CIM_ERR_FAILED); one that absorbs answers its status, never
// 0 for a failure.
#include "CimMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

// A marker for the table, not a status a method returns: no row expects this value as an answer.
constexpr uint32_t kThrows = 0xFFFFFFFF;

// One method with the enumeration that is made to fail under it. The host has to be one on which
// the method gets as far as that enumeration, which is why the NIC methods run on the converged
// one.
struct Row {
  const char* method;
  cimsim::BaseHost host;
  const char* failingClass;  // its enumeration answers CIM_ERR_FAILED
  // The call takes its session as a parameter because the session is made anew for each row, long
  // after the table is built.
  std::function<uint32_t(CimClientApi&)> call;
  uint32_t status;  // kThrows: CIMException(CIM_ERR_FAILED)
};

TEST(CimMethodFailures, EachMethodsUnexpectedFailure) {
  const std::string fc = fcPorts().port1;  // no BootBiosStatus: the service is asked
  const ConvergedPorts c = convergedPorts();
  // The lambdas below capture these and the outputs by reference, so all of them have to be
  // declared before the table and outlive it.
  const kvtcim::String fcPort = str(fc), nic = str(c.nic0), fcoe = str(c.fcoe0);
  using BH = cimsim::BaseHost;
  // The outputs are shared by the rows and never looked at; what a failing method leaves in them
  // is not tested here.
  kvtcim::CIMInstance out;
  kvtcim::Array<kvtcim::CIMInstance> list;
  kvtcim::Array<kvtcim::CIMProperty> attributes;
  uint32_t value = 0;
  char text[64] = {};
  // The status column divides the methods in two: kThrows for those whose failure leaves as an
  // exception, 1 for those that absorb it. A method that changes sides changes what its callers
  // must handle, so its row has to change with it.
  const std::vector<Row> rows = {
      {"GetPortType", BH::Fc, "CIM_LogicalPort", [&](CimClientApi& s) { return s.GetPortType(fcPort, value); }, kThrows},
      {"GetProviderVersion", BH::Fc, "CIM_SoftwareIdentity",
       [&](CimClientApi& s) {
         cim::CimProviderVersion v{};
         return s.GetProviderVersion(v);
       },
       kThrows},
      {"GetEthernetMac", BH::Converged, "CIM_LogicalPort",
       [&](CimClientApi& s) { return s.GetEthernetMac(fcoe, text, sizeof text); }, kThrows},
      {"GetAdapterSerialNo", BH::Converged, "CIM_LogicalPort",
       [&](CimClientApi& s) { return s.GetAdapterSerialNo(nic, text, sizeof text); }, 1},
      {"GetRemoteCimServerHostName", BH::Fc, "OMC_UnitaryComputersystem",
       [&](CimClientApi& s) { return s.GetRemoteCimServerHostName(text, sizeof text); }, kThrows},
      {"GetSystemAttributes", BH::Fc, "CIM_SoftwareIdentity",
       [&](CimClientApi& s) { return s.GetSystemAttributes(attributes); }, kThrows},
      {"GetNicSystemAttributes", BH::Converged, "CIM_SoftwareIdentity",
       [&](CimClientApi& s) { return s.GetNicSystemAttributes(attributes); }, kThrows},
      {"GetDriverType", BH::Fc, "CIM_SoftwareIdentity", [&](CimClientApi& s) { return s.GetDriverType(value); },
       kThrows},
      {"GetAllVersions", BH::Fc, "CIM_SoftwareIdentity", [&](CimClientApi& s) { return s.GetAllVersions(out); },
       kThrows},
      {"GetNicPortInformation", BH::Converged, "VIVOVUZ_EthernetPort",
       [&](CimClientApi& s) { return s.GetNicPortInformation(nic, out); }, kThrows},
      {"IsAdapterSRIOVEnabled", BH::Converged, "VIVOVUZ_EthernetPort",
       [&](CimClientApi& s) { return s.IsAdapterSRIOVEnabled(nic, value); }, 1},
      {"GetVFs", BH::Converged, "VIVOVUZ_NICLogicalDevice", [&](CimClientApi& s) { return s.GetVFs(nic, list); }, 1},
      {"SetSRIOVState", BH::Converged, "VIVOVUZ_SoftwareInstallationService",
       [&](CimClientApi& s) { return s.SetSRIOVState(nic, 1); }, 1},
      {"ListDeadNicPorts", BH::Converged, "VIVOVUZ_DownEthernetPort",
       [&](CimClientApi& s) { return s.ListDeadNicPorts(list); }, 1},
      {"GetDOVAChipOrCardInstance", BH::Converged, "VIVOVUZ_Card",
       [&](CimClientApi& s) { return s.GetDOVAChipOrCardInstance(out, c.serial.c_str()); }, 1},
      {"GetPortControllerInst", BH::Converged, "Cim_LogicalPort",
       [&](CimClientApi& s) { return s.GetPortControllerInst(fcoe, out); }, 1},
      {"GetDOVAPciInformation", BH::Fc, "REDIVU_PCIDEVICE",
       [&](CimClientApi& s) { return s.GetDOVAPciInformation(fcPort, out); }, kThrows},
      {"GetVPDData", BH::Fc, "REDIVU_VitalProductData", [&](CimClientApi& s) { return s.GetVPDData(fcPort, out); },
       1},
      {"GetFRUVPDData", BH::Fc, "CIM_LogicalPort", [&](CimClientApi& s) { return s.GetFRUVPDData(fcPort, out); }, 1},
      {"GetDiagnosticInfo", BH::Fc, "REDIVU_DiagnosticIdentity",
       [&](CimClientApi& s) { return s.GetDiagnosticInfo(fcPort, out); }, 1},
      {"GetBootCodeVersions", BH::Converged, "VIVOVUZ_FlashImageSoftwareIdentity",
       [&](CimClientApi& s) { return s.GetBootCodeVersions(nic, out, str(c.serial), "n/a"); }, 1},
      {"GetBootBiosState", BH::Fc, "REDIVU_BootBIOSService",
       [&](CimClientApi& s) { return s.GetBootBiosState(fcPort, value); }, kThrows},
      {"SetBootBiosState", BH::Fc, "REDIVU_BootBIOSService",
       [&](CimClientApi& s) { return s.SetBootBiosState(fcPort, 1); }, kThrows},
      {"GetSffData", BH::Fc, "REDIVU_Transceiver", [&](CimClientApi& s) { return s.GetSffData(fcPort, out); },
       kThrows},
      {"ResetHBA", BH::Fc, "CIM_FCPort", [&](CimClientApi& s) { return s.ResetHBA(fcPort); }, kThrows},
      {"GetAdditionalAdapterInformation", BH::Fc, "REDIVU_FCPort",
       [&](CimClientApi& s) { return s.GetAdditionalAdapterInformation(fcPort, out); }, kThrows},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    // The host is made per row, so the fault of one row cannot reach the next and the count below
    // starts from zero.
    MethodHost h(baseHost(row.host));
    // The fault is in place before the session exists, so even the method's first enumeration of
    // the class meets it.
    h.host.server.addFault(fault("cimError", "EnumerateInstances", row.failingClass));
    CimClientApi s = h.Session();
    if (row.status == kThrows) {
      try {
        row.call(s);
        // Reaching this line means that the method returned, whatever its status. It records the
        // failure without throwing, so the handler below cannot hide it.
        ADD_FAILURE() << "no exception";
      } catch (const kvtcim::CIMException& e) {
        EXPECT_EQ(e.getCode(), kvtcim::CIM_ERR_FAILED);
      }
    } else {
      EXPECT_EQ(row.call(s), row.status);
    }
    // A method could give the expected 1 for quite another reason, such as a port it did not find.
    // This proves that it got to the faulty enumeration; more than one is allowed, as a method may
    // enumerate a class again.
    EXPECT_GE(h.Count("EnumerateInstances", row.failingClass), 1u) << "the failure was reached";
  }
}

// Types a method reads strictly: a string where a string array or a uint32
// out-parameter belongs.
TEST(CimMethodFailures, TypesReadStrictly) {
  const FcPorts p = fcPorts();
  {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    // Identities that have the property get a plain string in place of their array. The others are
    // passed over, as adding it to them would change which identity a method picks.
    for (json* identity : instancesOf(fixture, "REDIVU_SoftwareIdentity"))
      if (identity->at("properties").contains("IdentityInfoType"))
        identity->at("properties")["IdentityInfoType"] = "KORVAT:GNFC_DRIVER_TYPE";
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    uint32_t type = 0;
    // The property getters would answer a status for the wrong type; this method reads the value
    // itself, and the mismatch leaves its frame as a CIMException.
    EXPECT_THROW(s.GetDriverType(type), kvtcim::CIMException);
  }
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // The out-parameter has the right name and a readable number, but as a string. It is not
  // converted.
  methodScript(fixture, "REDIVU_BootBIOSService", "GetBootBIOSStatus")["out"] = {{"nBootBIOSStatus", "1"}};
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t state = 0;
  // This port has no BootBiosStatus of its own, so the method has to ask the service and meets the
  // string.
  EXPECT_THROW(s.GetBootBiosState(str(p.port1), state), kvtcim::CIMException);
  // GetAdditionalAdapterInformation does not fail for a state it cannot read.
  kvtcim::CIMInstance info;
  // The same bad answer is absorbed here: the call succeeds, and the state in the instance reads
  // as the all-ones value that also stands for a missing property. A caller has to check for it,
  // since the status does not tell.
  EXPECT_EQ(s.GetAdditionalAdapterInformation(str(p.port1), info), 0u);
  EXPECT_EQ(cim::GetUint32Property(&info, "nBootBIOSStatus"), 0xFFFFFFFFu);
}

}  // namespace
