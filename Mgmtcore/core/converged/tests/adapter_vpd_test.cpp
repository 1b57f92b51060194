// The converged adapter's model, description and serial number from its
// first function's VPD, and its OEM indicator, over simulated controllers
// started the way the library starts them (feature list, then manager).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "installed_manager_fixture.h"

namespace {

using namespace coremodel;
using Keywords = std::vector<std::pair<std::string, std::string>>;

struct VpdCase {
  const char* what;
  std::string serial;
  Keywords keywords;  // empty: the simulated default (PN, SN, V2 from the adapter)
  std::string model, description, name;
};

class ConvergedStart : public coremodeltest::InstalledManagerTest {
 protected:
  const CnaAdapter& startOne(const simhw::Lab& lab) {
    CKvtCNAMgmt& m = start(lab);
    EXPECT_EQ(m.AdapterCount(), 1u);
    return *m.Adapters()[0];
  }
};

class AdapterVpd : public ConvergedStart, public ::testing::WithParamInterface<VpdCase> {};
class AdapterOemIndicator : public ConvergedStart, public ::testing::WithParamInterface<bool> {};

// One adapter of the third family: iSCSI and FCoE functions on two ports.
simhw::Lab OneAdapter(const std::string& serial, Keywords keywords, bool oem) {
  simhw::Lab lab = simhw::LabBuilder().convergedAdapter("cna0", 2).build();
  simhw::Adapter& a = lab.adapters[0];
  a.model = "KVC-10202";
  a.modelDescription = "Korvat 10Gb Dual-Port Converged Network Adapter";
  a.serial = serial;
  a.vpdKeywords = std::move(keywords);
  a.oemIndicator = oem;
  return lab;
}

const char kModel[] = "KVC-10202";
const char kDescription[] = "Korvat 10Gb Dual-Port Converged Network Adapter";

TEST_P(AdapterVpd, OverridesModelDescriptionAndMissingSerial) {
  const VpdCase& c = GetParam();
  simhw::Lab lab = OneAdapter(c.serial, c.keywords, false);
  const CnaAdapter& a = startOne(lab);
  EXPECT_EQ(a.model, c.model);
  EXPECT_EQ(a.modelDescription, c.description);
  EXPECT_EQ(a.name, c.name);
  ASSERT_FALSE(a.iscsis.empty());
  EXPECT_EQ(a.iscsis[0]->adapterSerial, c.name) << "the function whose VPD was read";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterVpd,
    ::testing::Values(
        VpdCase{"DefaultVpdChangesNothing", "KV00001000", {}, kModel, kDescription, "KV00001000"},
        VpdCase{"V1V2ReplaceSnFillsZeroSerial",
                "0",
                {{"V1", "Korvat converged adapter, two ports"}, {"V2", "KVC-10204"}, {"SN", "KV7700123"}},
                "KVC-10204",
                "Korvat converged adapter, two ports",
                "KV7700123"},
        VpdCase{"SnNeverReplacesARealSerial",
                "KV00001000",
                {{"SN", "KV7700125"}},
                kModel,
                kDescription,
                "KV00001000"}),
    [](const ::testing::TestParamInfo<VpdCase>& i) { return std::string(i.param.what); });

TEST_P(AdapterOemIndicator, IsReadForTheFirstClaimedFcoeBoard) {
  const bool oem = GetParam();
  const CnaAdapter& a = startOne(OneAdapter("KV00001000", {}, oem));
  ASSERT_FALSE(a.fcoes.empty());
  EXPECT_TRUE(a.oemIndicatorRead);
  EXPECT_EQ(a.oemIndicator, oem ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, AdapterOemIndicator, ::testing::Bool());

}  // namespace
