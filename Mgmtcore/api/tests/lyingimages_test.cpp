// Image files that lie about what they hold, downloaded to a port of this
// host: every refusal comes before anything is sent that the adapter keeps,
// a flash write or a move of its download key.
#include <gtest/gtest.h>

#include <string>

#include "DownloadLab.h"
#include "base/Settings.h"
#include "download/KekUpdate.h"
#include "download/ProgramDownload.h"
#include "plat/registry.h"
#include "verify/ImageFormat.h"

namespace {

using namespace downloadtest;

constexpr const char* kDefaultKek = "KORVAT DEFAULT DOWNLOAD KEK";

// What the adapter was sent that it keeps: flash writes of each kind and
// SET KEK commands.
struct Kept {
  size_t programBlocks = 0, areaRequests = 0, keyMoves = 0;
  bool operator==(const Kept&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Kept& k) {
  return o << "{blocks " << k.programBlocks << ", areas " << k.areaRequests << ", key moves " << k.keyMoves << "}";
}
Kept KeptBy() {
  Kept k;
  for (const auto& r : simhw::readRequestLog()) {
    const uint32_t command = r.fields.value("command", 0u);
    k.programBlocks += command == kMbxDownload;
    k.areaRequests += command == kMbxLoadArea;
    k.keyMoves += command == maint::kMbxSecurity && (r.fields.value("word1", 0u) >> 24) == 13;
  }
  return k;
}

imagegen::Program SignedFirmware(uint32_t family, uint32_t kekFlag = 1) {
  imagegen::Program p = imagegen::ProgramOf(2, ListedId(family, maint::ListKind::kFuncFw));
  p.bodyBytes = 200;
  p.keyed = true;
  p.kekId = "KORVAT DOWNLOAD KEK 2";
  p.kekFlag = kekFlag;
  return p;
}

// Areas after the first are written too, whatever the file's name, so they
// are judged too, each on its own id.
using LaterAreas = DownloadLab;

TEST_F(LaterAreas, AreJudgedBeforeAnyIsWritten) {
  const uint8_t ownAwc = 120;  // the 0xF100 line's AWC id byte
  const struct {
    const char* what;
    const char* name;
    Bytes image;
  } rows[] = {
      {"a DWC file that also holds another family's AWC", "two.dwc",
       imagegen::BuildCombined({imagegen::DwcArea({FunctionFirmware()}), imagegen::AwcArea(224)}, 1)},
      {"a second AWC area of another family", "twoawc.all",
       imagegen::BuildCombined({imagegen::AwcArea(ownAwc), imagegen::AwcArea(224)}, 1)},
  };
  for (const auto& r : rows) {
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File(r.name, r.image).c_str()), maint::kImageIncompatible) << r.what;
    EXPECT_EQ(KeptBy(), Kept{}) << r.what;
    EXPECT_TRUE(ProgramsInFlash().empty()) << r.what;
  }
}

// An older family's image that ends before its id word: read as zero bytes
// the word would name the first family, 0x1AE5.
using OlderFamilyImage = SingleAdapterLab<0x1AE5>;

TEST_F(OlderFamilyImage, AnImageWithoutItsIdWordNamesNoFamily) {
  imagegen::Area tiny;
  tiny.content.assign(100, 0);
  simhw::clearRequestLog();
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("tiny.all", imagegen::BuildArea(tiny, 1)).c_str()),
            maint::kImageIncompatible);
  EXPECT_TRUE(Mailboxes(kMbxLoadByAddress).empty());
}

// The signed family: a key move cannot be taken back (only a zeroize
// returns the adapter to its default key), so a part that is refused for
// any reason must be refused before its key is set.
class SignedFamilyParts : public SingleAdapterLab<0xF180> {
 protected:
  void SetUp() override {
    SingleAdapterLab<0xF180>::SetUp();
    for (const char* name : {"Kek1", "Kek2"})
      plat::reg::setString(plat::reg::Hive::LocalMachine, core::kDownloadKeysKey, name, std::string(96, 'c'));
  }
  std::string HeldKek() {
    return BoardState().value("kek", json::object()).value("id", std::string(kDefaultKek));
  }
};

TEST_F(SignedFamilyParts, ARefusedPartMovesNoKey) {
  Bytes brokenProgram = imagegen::BuildProgram(SignedFirmware(0xF180));
  imagegen::FlipBit(brokenProgram, 100, 0);  // in the body: the header and key record still read well
  Bytes brokenDwc = imagegen::BuildArea(imagegen::DwcArea({SignedFirmware(0xF180)}), 1);
  imagegen::FlipBit(brokenDwc, 128 + 4 + 100, 0);
  imagegen::Program fwcProgram = SignedFirmware(0xF180);
  fwcProgram.id = maint::FamilyIdList(0xF180, maint::ListKind::kFwc, false)[1];
  Bytes brokenFwc = imagegen::BuildArea(imagegen::FwcArea(fwcProgram), 1);
  imagegen::FlipBit(brokenFwc, 128 + 100, 0);
  imagegen::Program unsignedFirmware = SignedFirmware(0xF180);
  unsignedFirmware.keyed = false;
  const Bytes signedAwcThenUnsigned = imagegen::BuildCombined(
      {imagegen::AwcArea(114, "KORVAT DOWNLOAD KEK 1"), imagegen::DwcArea({unsignedFirmware})}, 2);
  struct Row {
    const char* what;
    const char* name;
    Bytes image;
    uint32_t status;
  };
  const Row rows[] = {
      {"a program whose body does not check", "broken.prg", brokenProgram, maint::kImageBadChecksum},
      {"a DWC program whose body does not check", "broken.dwc", brokenDwc, maint::kImageBadChecksum},
      {"an FWC area whose content does not check", "broken.fwc", brokenFwc, maint::kImageBadChecksum},
      {"a signed AWC, then an unsigned program", "mixed.aif", signedAwcThenUnsigned, maint::kImageNotSigned},
      {"a program whose key record lies past its end", "borrowed.prg",
       imagegen::ProgramWithRecordPastItsEnd(SignedFirmware(0xF180)), maint::kImageNotSigned},
      {"an FWC area whose program claims the bytes after the area", "claims.fwc",
       imagegen::FwcAreaClaimingPastItsEnd(fwcProgram), maint::kImageNotSigned},
  };
  for (const Row& r : rows) {
    State([](json& s) { s["kek"] = {{"id", kDefaultKek}}; });
    simhw::clearRequestLog();
    EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File(r.name, r.image).c_str()), r.status) << r.what;
    EXPECT_EQ(KeptBy(), Kept{}) << r.what;
    EXPECT_EQ(HeldKek(), kDefaultKek) << r.what;
  }
  // An intact program moves the key and is written (its record asks for
  // no zeroize afterwards, so the key reached stays to be seen).
  const Bytes program = imagegen::BuildProgram(SignedFirmware(0xF180, 0));
  State([](json& s) { s["kek"] = {{"id", kDefaultKek}}; });
  simhw::clearRequestLog();
  EXPECT_EQ(maint::UpdateGlenvoeFirmware(Board(), File("good.prg", program).c_str()), 0u);
  EXPECT_EQ(KeptBy().keyMoves, 2u);
  EXPECT_GT(KeptBy().programBlocks, 0u);
  EXPECT_EQ(HeldKek(), "KORVAT DOWNLOAD KEK 2");
}

}  // namespace
