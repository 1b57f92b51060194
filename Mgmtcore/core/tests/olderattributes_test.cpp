// The older-numbered HBA, port and statistics lists of Fibre Channel ports
// over simulated labs. (The simulated miniport has no second text at byte
// 340, so no list here carries 0x1014.)
#include "AttributeLab.h"
#include "core/OlderAttributes.h"
#include "simhw/Host.h"

namespace {

using attrtest::BuiltList;
using attrtest::Hex;

// Builds the older-numbered attribute lists of one port and compares their ids, in exact order,
// and selected values with the simulated adapter. Each test starts a lab, changes the board state
// if needed, and lets At run a list builder for the WWN found at a SCSI port. The ids are numbered
// per list: 0x1003, for example, stands in both the HBA and the port list.
class OlderAttributes : public modeltest::ModelLab {
 protected:
  // Takes any callable with the five arguments used below, so one helper serves all three lists; a
  // builder with more arguments needs a wrapper.
  template <typename Builder>
  BuiltList At(int32_t scsiPort, Builder builder) {
    const auto wwn = WwnAt(scsiPort);
    return attrtest::Build([&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) {
      return builder(wwn.data(), e, c, s, cap);
    });
  }
};

TEST_F(OlderAttributes, HbaListInListOrder) {
  Start(simhw::defaultLab());
  const BuiltList list = At(0, core::buildHbaAttributes2);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(Hex(list.ids()),
            Hex({0x1001, 0x1, 0x2, 0x3, 0x4, 0x5, 0x1002, 0x6, 0x100C, 0x8, 0x9, 0x7, 0x1003, 0x1004, 0x1007, 0x1008,
                 0x1009, 0x224, 0x100A, 0x1005, 0x100B, 0x100D, 0x100E, 0x1012, 0x1013, 0x1010, 0x1006, 0x100F}));
  attrtest::ExpectCatalogued(list, core::AttrList::OldHba);
  // The HBA API's vendor-specific id carries the device id in its upper 16
  // bits; the list keeps the low 16.
  EXPECT_EQ(list.find(0x1003)->u32(), lab_.adapters[0].ports[0].functions[0].ids.vendorId);
  EXPECT_EQ(list.find(0x1005)->u32(), 0xF100u) << "the device id of the configuration space";
  EXPECT_EQ(list.find(0x1010)->text(), lab_.adapters[0].model);
}

TEST_F(OlderAttributes, AnEmptyMiniportModelNameAddsNeitherText) {
  simhw::Lab lab = simhw::defaultLab();
  // Cleared before Start, so the model name is already empty when the adapter is first read.
  lab.adapters[0].model.clear();
  Start(lab);
  const BuiltList list = At(0, core::buildHbaAttributes2);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(list.find(0x1010), nullptr);
  EXPECT_EQ(list.find(0x1014), nullptr);
  // The entry that follows the model name in list order is still there, so the empty name does not
  // end the list.
  EXPECT_NE(list.find(0x1006), nullptr);
}

TEST_F(OlderAttributes, PortListKeepsTheHbaApiPortState) {
  Start(simhw::defaultLab());
  // Changed after Start: the port state is read when the list is built, not kept from the start.
  simhw::setLinkState(0, false);
  const BuiltList list = At(0, core::buildPortAttributes2);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(Hex(list.ids()), Hex({0x1001, 0x1002, 0x100A, 0x1, 0x1008, 0x1003, 0x5, 0x1004, 0x1005, 0x1006, 0x1007,
                                  0x2, 0x3, 0x4, 0x1009}));
  attrtest::ExpectCatalogued(list, core::AttrList::OldPort);
  EXPECT_EQ(list.find(0x1006)->u32(), uint32_t{HBA_PORTSTATE_LINKDOWN});
}

TEST_F(OlderAttributes, StatisticsAlwaysCarryErrorFrames) {
  Start(simhw::defaultLab());
  // Different values from 11 to 16 tell the counters apart: 0x2 must pick the ninth element, 13,
  // and 0x1A the twelfth, 16.
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["statusCounters"] = {1, 0, 0, 0, 0, 0, 11, 12, 13, 14, 15, 16}; });
  // Fixes the sixth argument, the extended switch, at 1 so that the builder fits At.
  auto extended = [](const uint8_t* w, uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) {
    return core::buildPortStatistics2(w, e, c, s, cap, 1);
  };
  const BuiltList list = At(0, extended);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(Hex(list.ids()), Hex({0x1, 0x6, 0x7, 0x8, 0x9, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                  0x2, 0x3, 0x4, 0x5, 0xA, 0xB, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D}));
  attrtest::ExpectCatalogued(list, core::AttrList::OldStatistics);
  EXPECT_EQ(list.find(0x2)->u64(), 13u) << "exchanges originated";
  EXPECT_EQ(list.find(0x1A)->u64(), 16u) << "fabric-busy responses";
}

}  // namespace
