// A port's adapter hardware and identity: the ASIC (chip completed from
// its card, card, physical package), the port controller, the PCI device,
// vital product and FRU data, the diagnostic identity and the flash image
// identity with the boot code versions; on the base hosts and the flash
// method host.
#include "CimMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

// An instance the methods must leave as the caller passed it.
kvtcim::CIMInstance marker() {
  // Serves as the output argument in cases where nothing may be written. A method that replaced
  // the instance would lose Mark, and untouched() would then be false.
  kvtcim::CIMInstance i("Marker");
  i.addProperty(kvtcim::CIMProperty("Mark", kvtcim::CIMValue(str("untouched"))));
  return i;
}
bool untouched(const kvtcim::CIMInstance& i) { return prop(i, "Mark") == "untouched"; }

// Goes on counting after a hit, because the tests must tell a value that was replaced (1) from a
// second property added beside the first (2).
size_t propertiesNamed(const kvtcim::CIMInstance& i, const char* name) {
  size_t n = 0;
  for (kvtcim::Uint32 k = 0; k < i.getPropertyCount(); ++k)
    if (i.getProperty(k).getName().equal(name)) ++n;
  return n;
}

kvtcim::CIMInstance portInstance(CimClientApi& s, const std::string& cls, const std::string& port) {
  kvtcim::CIMInstance i;
  // EXPECT is needed here: gtest's ASSERT macros return without a value and so do not compile in a
  // function returning an instance. After a failed lookup the caller goes on with whatever i
  // holds, and the port name in the message tells which lookup it was.
  EXPECT_EQ(s.GetCimInstanceByProperty(cls.c_str(), "DeviceID", port.c_str(), i, cim::kCimCacheReadStore), 0u) << port;
  return i;
}

TEST(CimAsic, FibreChannelChipFromItsCard) {
  const FcPorts p = fcPorts();
  {
    // The inner block ends this host and its session before the rows below start their own hosts.
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    kvtcim::CIMInstance asic;
    ASSERT_EQ(s.GetAsicInstance(portInstance(s, "REDIVU_FCPort", p.port0), asic), 0u);
    EXPECT_EQ(prop(asic, "CreationClassName"), "REDIVU_Chip");
    // Both the chip and the card can supply these four. A count of 2 would mean that the card's
    // value was appended next to the chip's, a count of 0 that it was lost in the exchange.
    for (const char* name : {"Version", "ModelID", "DeviceID", "VendorSpecID"})
      EXPECT_EQ(propertiesNamed(asic, name), 1u) << name;
    EXPECT_NE(prop(asic, "Version"), "chip") << "the card's version";
    EXPECT_NE(cim::GetUint32Property(&asic, "DeviceID"), 0u) << "the card's number, as uint32";
  }
  // The edit changes the JSON before a host is built from it. The expected status is compared in
  // each row, while cls decides whether a class name or an unchanged marker is checked.
  struct Row {
    const char* what;
    cimsim::BaseHost host;
    std::function<void(json&)> edit;
    uint32_t status;
    const char* cls;  // null: the result untouched
  };
  // The two failures have their own statuses, 412 for the chip and 426 for the card. In the second
  // row the chip is still there, yet the result stays untouched: a chip that cannot be completed
  // from its card is not handed out.
  const std::vector<Row> rows = {
      {"chip missing", cimsim::BaseHost::Fc, [](json& f) { removeInstancesOf(f, "REDIVU_Chip"); }, 412, nullptr},
      {"card not found", cimsim::BaseHost::Fc, [](json& f) { removeInstancesOf(f, "REDIVU_Card"); }, 426, nullptr},
      {"the older host: the package", cimsim::BaseHost::OlderFc, [](json&) {}, 0, "REDIVU_PhysicalPackage"},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh fixture, so instances removed for one row are back for the
    // next.
    json fixture = baseHost(row.host);
    row.edit(fixture);
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    kvtcim::CIMInstance asic = marker();
    // The port name is taken for the row's own host, since the name of a port on another base host
    // need not exist on this one.
    EXPECT_EQ(s.GetAsicInstance(portInstance(s, "REDIVU_FCPort", fcPorts(row.host).port0), asic), row.status)
        << row.what;
    if (row.cls) {
      EXPECT_EQ(prop(asic, "CreationClassName"), row.cls) << row.what;
    } else {
      EXPECT_TRUE(untouched(asic)) << row.what;
    }
  }
  // A port without serial text: 1 before any request.
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  // Carries a class name and nothing else, so the lookup has no serial text to match a card with.
  kvtcim::CIMInstance bare("REDIVU_FCPort");
  bare.addProperty(kvtcim::CIMProperty("CreationClassName", kvtcim::CIMValue(str("REDIVU_FCPort"))));
  kvtcim::CIMInstance asic = marker();
  EXPECT_EQ(s.GetAsicInstance(bare, asic), 1u);
  // An empty request list also shows that opening the session sends nothing by itself.
  EXPECT_TRUE(h.Requests().empty());
}

TEST(CimAsic, ConvergedChipOrCard) {
  const ConvergedPorts p = convergedPorts();
  // There is no status column because each case returns 0, even with neither chip nor card. A
  // caller has to look at the instance to learn whether something was found.
  struct Row {
    const char* what;
    std::function<void(json&)> edit;
    const char* cls;  // null: the result untouched
  };
  // The chip decides the class whenever it is present, and the card stands in when it is not. With
  // both, the result is the chip completed from the card.
  const std::vector<Row> rows = {
      {"chip and card", [](json&) {}, "VIVOVUZ_Chip"},
      {"card only", [](json& f) { removeInstancesOf(f, "VIVOVUZ_Chip"); }, "VIVOVUZ_Card"},
      {"chip only", [](json& f) { removeInstancesOf(f, "VIVOVUZ_Card"); }, "VIVOVUZ_Chip"},
      {"neither",
       [](json& f) {
         removeInstancesOf(f, "VIVOVUZ_Chip");
         removeInstancesOf(f, "VIVOVUZ_Card");
       },
       nullptr},
      {"a card with a serial number is matched by its identifying text",
       [](json& f) {
         // With the chip gone the card alone could answer. It still exists, but its changed
         // OtherIdentifyingInfo no longer matches the port, so the result must stay untouched.
         removeInstancesOf(f, "VIVOVUZ_Chip");
         instancesOf(f, "VIVOVUZ_Card")[0]->at("properties")["OtherIdentifyingInfo"] = "elsewhere";
       },
       nullptr},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    row.edit(fixture);
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    kvtcim::CIMInstance asic = marker();
    EXPECT_EQ(s.GetAsicInstance(portInstance(s, "VIVOVUZ_FCPort", p.fcoe0), asic), 0u) << row.what;
    if (!row.cls) {
      EXPECT_TRUE(untouched(asic)) << row.what;
      continue;
    }
    EXPECT_EQ(prop(asic, "CreationClassName"), row.cls) << row.what;
    // The row's text selects these extra checks, so rewording it in the table without changing it
    // here would switch them off silently. The std::string is needed because comparing two char
    // pointers would compare addresses.
    if (std::string(row.what) == "chip and card") {
      // The card's text must replace the chip's "ASIC", not join it as a second Description.
      EXPECT_EQ(propertiesNamed(asic, "Description"), 1u);
      EXPECT_NE(prop(asic, "Description"), "ASIC") << "the card's";
    }
    if (std::string(row.what) == "chip only") {
      // Without a card nothing overrides the chip, so its own text remains.
      EXPECT_EQ(prop(asic, "Description"), "ASIC");
    }
  }
}

TEST(CimAsic, PortControllerAndPciDevice) {
  const ConvergedPorts p = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  kvtcim::CIMInstance controller = marker();
  EXPECT_EQ(s.GetPortControllerInst(str(p.fcoe0), controller), 0u);
  EXPECT_EQ(prop(controller, "CreationClassName"), "VIVOVUZ_PortController");
  kvtcim::CIMInstance none = marker();
  // An unknown port is no error for this method: the status is 0 and the instance is left alone.
  // GetDOVAPciInformation, at the end of this test, returns 1 for the same name.
  EXPECT_EQ(s.GetPortControllerInst("FFFFFFFFFFFFFFFF", none), 0u);
  EXPECT_TRUE(untouched(none));

  // FCoE: by DeviceID, no association.
  h.Forget();
  // The recorded requests were dropped just before, so the Associators count below covers this
  // call and not the port controller lookups.
  kvtcim::CIMInstance fcoe;
  EXPECT_EQ(s.GetDOVAPciInformation(str(p.fcoe0), fcoe), 0u);
  EXPECT_NE(prop(fcoe, "DeviceID").find(p.fcoe0), std::string::npos);
  EXPECT_EQ(h.Count("Associators"), 0u);
  // NIC: the associators of its Ethernet port, then the device's instance.
  h.Forget();
  kvtcim::CIMInstance nic;
  EXPECT_EQ(s.GetDOVAPciInformation(str(p.nic0), nic), 0u);
  EXPECT_EQ(prop(nic, "CreationClassName"), "VIVOVUZ_PciDevice");
  std::vector<std::string> operations;
  // Keeps the two operations of interest in the order they were sent. Other requests, such as
  // enumerations used to classify the port, do not disturb the comparison.
  for (const json& r : h.Requests())
    if (r.value("operation", "") == "Associators" || r.value("operation", "") == "GetInstance")
      operations.push_back(r.value("operation", ""));
  EXPECT_EQ(operations, (std::vector<std::string>{"Associators", "GetInstance"}));

  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  CimClientApi t = f.Session();
  kvtcim::CIMInstance fc = marker();
  EXPECT_EQ(t.GetDOVAPciInformation(str(fcPorts().port0), fc), 0u);
  EXPECT_EQ(prop(fc, "CreationClassName"), "REDIVU_PCIDEVICE");
  kvtcim::CIMInstance unknown = marker();
  EXPECT_EQ(t.GetDOVAPciInformation("FFFFFFFFFFFFFFFF", unknown), 1u) << "the classification's status";
  EXPECT_TRUE(untouched(unknown));
}

TEST(CimIdentityData, VitalProductAndFruData) {
  const FcPorts p = fcPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  CimClientApi s = h.Session();
  kvtcim::CIMInstance vpd, fru;
  EXPECT_EQ(s.GetVPDData(str(p.port1), vpd), 0u);
  EXPECT_NE(prop(vpd, "InstanceID").find(p.port1), std::string::npos);
  EXPECT_EQ(s.GetFRUVPDData(str(p.port0), fru), 0u);
  // FRU data is found by the adapter's serial number, not by the port name as VPD is. The call
  // therefore goes from port0 to its card's serial and from there to the FRU instance.
  EXPECT_NE(prop(fru, "InstanceID").find(p.serial), std::string::npos);

  const ConvergedPorts c = convergedPorts();
  MethodHost cna(baseHost(cimsim::BaseHost::Converged));
  CimClientApi t = cna.Session();
  // vpd still holds the Fibre Channel result here, so the exact InstanceID below also proves that
  // a filled instance is replaced.
  EXPECT_EQ(t.GetVPDData(str(c.nic0), vpd), 0u);
  EXPECT_EQ(prop(vpd, "InstanceID"), "VIVOVUZ:VPD:" + c.nic0);

  // The older provider has no VPD class: 411; an FC port it does not name: 413.
  MethodHost older(baseHost(cimsim::BaseHost::OlderFc));
  CimClientApi o = older.Session();
  // This one marker goes through the three failing calls below, on three different hosts. A write
  // by an earlier call would still show in the later checks.
  kvtcim::CIMInstance kept = marker();
  EXPECT_EQ(o.GetVPDData(str(fcPorts(cimsim::BaseHost::OlderFc).port0), kept), 411u);
  json noVpd = baseHost(cimsim::BaseHost::Fc);
  // Removes port0's data and leaves that of port1. The class still exists and has instances, which
  // is what separates 413 from the 411 of a host without the class.
  removeInstances(noVpd, [&](const json& i) {
    return i.value("class", "") == "REDIVU_VitalProductData" && i["properties"].value("InstanceID", "").find(p.port0) !=
                                                                    std::string::npos;
  });
  MethodHost n(noVpd);
  CimClientApi u = n.Session();
  EXPECT_EQ(u.GetVPDData(str(p.port0), kept), 413u);
  EXPECT_TRUE(untouched(kept));

  // A card without SerialNumber: 1 before any FRU enumeration.
  json noSerial = baseHost(cimsim::BaseHost::Fc);
  // The FRU lookup needs the serial as its key, so without it the method has to give up before it
  // asks for FRU instances.
  instancesOf(noSerial, "REDIVU_Card")[0]->at("properties").erase("SerialNumber");
  MethodHost ns(noSerial);
  CimClientApi v = ns.Session();
  EXPECT_EQ(v.GetFRUVPDData(str(p.port0), kept), 1u);
  EXPECT_EQ(ns.Count("EnumerateInstances", "REDIVU_FRUVitalProductData"), 0u);
  EXPECT_TRUE(untouched(kept));
}

TEST(CimIdentityData, DiagnosticIdentity) {
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  kvtcim::CIMInstance diag;
  EXPECT_EQ(s.GetDiagnosticInfo(str(convergedPorts().fcoe0), diag), 0u);
  EXPECT_EQ(cim::GetUint16Property(&diag, "MinorVersion"), 4u);
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_DiagnosticIdentity"), 1u);

  // A port that cannot be classified gets the FC identity; an empty class 1.
  json fixture = baseHost(cimsim::BaseHost::Fc);
  MethodHost f(fixture);
  CimClientApi t = f.Session();
  // diag still holds the converged identity from above, so the class that was asked is proved by
  // the request count and not by the instance's contents.
  EXPECT_EQ(t.GetDiagnosticInfo("NOSUCHPORT", diag), 0u);
  EXPECT_EQ(f.Count("EnumerateInstances", "REDIVU_DiagnosticIdentity"), 1u);
  removeInstancesOf(fixture, "REDIVU_DiagnosticIdentity");
  MethodHost e(fixture);
  CimClientApi u = e.Session();
  kvtcim::CIMInstance kept = marker();
  EXPECT_EQ(u.GetDiagnosticInfo(str(fcPorts().port0), kept), 1u);
  EXPECT_TRUE(untouched(kept));
}

TEST(CimIdentityData, BootCodeVersionsByAddressOrSerial) {
  // instanceId is compared when status is 0; for other statuses the image must still be the
  // marker.
  struct Row {
    const char* what;
    std::string port, serial, sub;
    uint32_t status;
    std::string instanceId;  // of the image found
  };
  // The address is tried before the serial: 020000123456 with SER9 gives the image
  // 02-00-00-12-34-56, although SER9 has images too. 020000999999 has no image of its own, so SER9
  // decides, giving SER9:2 for sub-adapter 2 and plain SER9 for 1. Status 2 is kept for Fibre
  // Channel ports, 1 for no match or no classification.
  const std::vector<Row> rows = {
      {"a dashed MAC in upper case names the NIC", "020000123456", "SER9", "n/a", 0, "VIVOVUZ:02-00-00-12-34-56"},
      {"a MAC with colons is a MAC", "020000777777", "SER9", "n/a", 0, "VIVOVUZ:02:00:00:77:77:77"},
      {"serial:2 only for sub-adapter 2", "020000999999", "SER9", "2", 0, "VIVOVUZ:SER9:2"},
      {"the serial alone for any other", "020000999999", "SER9", "1", 0, "VIVOVUZ:SER9"},
      {"an FCoE port by its NIC's address", "10000000AB000000", "", "", 0, "VIVOVUZ:02-00-00-12-34-56"},
      {"an empty rest or serial matches nothing", "020000999999", "", "", 1, ""},
      {"a Fibre Channel port", "10000000CC000000", "SER9", "n/a", 2, ""},
      {"a port that cannot be classified", "NOSUCHPORT", "SER9", "n/a", 1, ""},
  };
  MethodHost h(methodHost("flash"));
  CimClientApi s = h.Session();
  for (const Row& row : rows) {
    // A new marker for each row, because the rows share one host and a successful row overwrites
    // its image.
    kvtcim::CIMInstance image = marker();
    EXPECT_EQ(s.GetBootCodeVersions(str(row.port), image, str(row.serial), str(row.sub)), row.status) << row.what;
    if (row.status == 0) {
      EXPECT_EQ(prop(image, "InstanceID"), row.instanceId) << row.what;
    } else {
      EXPECT_TRUE(untouched(image)) << row.what;
    }
  }
  // The base host: each NIC's image by its address.
  const ConvergedPorts c = convergedPorts();
  MethodHost b(baseHost(cimsim::BaseHost::Converged));
  CimClientApi t = b.Session();
  kvtcim::CIMInstance image;
  EXPECT_EQ(t.GetBootCodeVersions(str(c.nic0Mac), image, str(c.serial), "n/a"), 0u);
  // The dash comes from the address form of the InstanceID: the image must be found by the NIC's
  // MAC although a serial is passed as well.
  EXPECT_NE(prop(image, "InstanceID").find("-"), std::string::npos) << prop(image, "InstanceID");
}

}  // namespace
