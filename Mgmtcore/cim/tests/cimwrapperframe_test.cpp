// The CIM operation frame under scripted attempts (exceptions, the attempt
// rules, sessions) and the wrappers' helpers and getters.
#include "CimWrapperTest.h"
#include "cim/CimFailure.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"

using namespace cimtest;
using namespace cim;
using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

CIMCredentials anyEntry() {
  CIMCredentials e{};
  std::strcpy(e.IpAddress, "127.0.0.1");
  e.PortNumber = 1;
  return e;
}

CimWrapperVariant variant(CimAttemptRule rule, CimSessionScope session = CimSessionScope::SessionPerCall,
                          CimExceptionScope exceptions = CimExceptionScope::PerAttempt) {
  return {"scripted", session, CimPortTextKind::Wwn, rule, exceptions};
}

// Attempts that answer (or throw) from a script, one step a call.
struct Script {
  std::vector<std::function<uint32_t()>> steps;
  int calls = 0;
  std::vector<std::string> ports = {};
  CimWrapperStep attempt() {
    return [this](CimClientApi&, const String& port) {
      ports.push_back(text(port));
      return steps.at(static_cast<size_t>(calls++))();
    };
  }
};
std::function<uint32_t()> answer(uint32_t status) {
  return [status] { return status; };
}
std::function<uint32_t()> cimThrow(int code) {
  return [code]() -> uint32_t { throw kvtcim::CIMException(static_cast<kvtcim::CIMStatusCode>(code)); };
}
std::function<uint32_t()> otherThrow() {
  return []() -> uint32_t { throw std::runtime_error("not CIM"); };
}

const HBA_WWN kWwn = portId("2000001122ABCDEF");

}  // namespace

TEST(CimWrapperFrame, ExceptionsBecomeStatuses) {
  struct Row {
    std::function<uint32_t()> step;
    uint32_t status;
  };
  const Row rows[] = {{cimThrow(0), 0},    {cimThrow(1), 401}, {cimThrow(5), 411}, {cimThrow(6), 412},
                      {cimThrow(17), 423}, {cimThrow(18), 1},  {cimThrow(-1), 1},  {otherThrow(), 1}};
  for (const Row& row : rows) {
    Script s{{row.step}};
    EXPECT_EQ(RunCimFrame(variant(CimAttemptRule::Single), anyEntry(), kWwn.wwn, {.attempt = s.attempt()}),
              row.status);
    EXPECT_EQ(s.calls, 1);
  }
  // Every exception answers 1 where the variant says so; one in the
  // conversion ends the wrapper too.
  Script every{{cimThrow(6)}};
  EXPECT_EQ(RunCimFrame(variant(CimAttemptRule::AnyFailure, CimSessionScope::SessionPerCall,
                                CimExceptionScope::EveryExceptionIs1),
                        anyEntry(), kWwn.wwn, {.attempt = every.attempt()}),
            1u);
  EXPECT_EQ(every.calls, 1) << "a whole-body handler makes no second attempt";
  Script converting{{answer(0)}};
  EXPECT_EQ(RunCimFrame(variant(CimAttemptRule::Single), anyEntry(), kWwn.wwn,
                        {.attempt = converting.attempt(), .convert = []() -> uint32_t { throw std::bad_alloc(); }}),
            1u);
}

TEST(CimWrapperFrame, AttemptRules) {
  using R = CimAttemptRule;
  struct Row {
    R rule;
    std::vector<std::function<uint32_t()>> steps;
    uint32_t status;
    int calls;
  };
  const Row rows[] = {
      {R::AnyFailure, {answer(412), answer(0)}, 0, 2},
      {R::AnyFailure, {answer(412), answer(5)}, 5, 2},
      {R::AnyFailure, {cimThrow(6), answer(0)}, 0, 2},
      {R::UnlessMoreData, {answer(7)}, 7, 1},
      {R::UnlessMoreData, {answer(412), answer(7)}, 7, 2},
      {R::UnlessInsufficientBuffer, {answer(191)}, 191, 1},
      {R::UnlessClassMissing, {answer(411)}, 411, 1},
      {R::UnlessClassMissing, {answer(413), answer(0)}, 0, 2},
      {R::UnlessUnsupported, {answer(251)}, 251, 1},
      {R::Unless247, {answer(247)}, 247, 1},
      {R::ExceptionOnly, {answer(412)}, 412, 1},
      {R::ExceptionOnly, {otherThrow(), answer(0)}, 0, 2},
      {R::ExceptionOnly, {cimThrow(1), cimThrow(6)}, 412, 2},
      {R::ThreeAttempts, {answer(1), answer(1), answer(0)}, 0, 3},
      {R::ThreeAttempts, {answer(1), answer(1), answer(9)}, 9, 3},
      {R::Single, {answer(412)}, 412, 1},
  };
  for (const Row& row : rows) {
    Script s{row.steps};
    EXPECT_EQ(RunCimFrame(variant(row.rule), anyEntry(), kWwn.wwn, {.attempt = s.attempt()}), row.status)
        << static_cast<int>(row.rule);
    EXPECT_EQ(s.calls, row.calls) << static_cast<int>(row.rule);
    for (const std::string& port : s.ports) EXPECT_EQ(port, "2000001122ABCDEF");
  }
}

TEST(CimWrapperFrame, SessionsGatesAndTheWrappersEnd) {
  {
    SessionCount count;
    Script s{{answer(412), answer(0)}};
    RunCimFrame(variant(CimAttemptRule::AnyFailure), anyEntry(), kWwn.wwn, {.attempt = s.attempt()});
    EXPECT_EQ(count.made, 1) << "one session for both attempts";
  }
  {
    SessionCount count;
    Script s{{answer(412), answer(0)}};
    RunCimFrame(variant(CimAttemptRule::AnyFailure, CimSessionScope::SessionPerAttempt), anyEntry(), kWwn.wwn,
                {.attempt = s.attempt()});
    EXPECT_EQ(count.made, 2) << "a session per attempt";
  }
  // A gate's answer ends the wrapper before any attempt; a step can end it
  // at once whatever the rule.
  Script gated{{answer(0)}};
  EXPECT_EQ(RunCimFrame(variant(CimAttemptRule::AnyFailure), anyEntry(), kWwn.wwn,
                        {.gate = [](CimClientApi&, const String&) -> std::optional<uint32_t> { return 2u; },
                         .attempt = gated.attempt()}),
            2u);
  EXPECT_EQ(gated.calls, 0);
  Script ended{{[]() -> uint32_t { throw CimWrapperEnds{429}; }, answer(0)}};
  EXPECT_EQ(RunCimFrame(variant(CimAttemptRule::AnyFailure), anyEntry(), kWwn.wwn, {.attempt = ended.attempt()}),
            429u);
  EXPECT_EQ(ended.calls, 1);
  // The conversion runs on 0 only.
  int converted = 0;
  Script failing{{answer(5), answer(5)}};
  RunCimFrame(variant(CimAttemptRule::AnyFailure), anyEntry(), kWwn.wwn,
              {.attempt = failing.attempt(), .convert = [&] { return static_cast<uint32_t>(++converted); }});
  EXPECT_EQ(converted, 0);
  // Every wrapper has its row.
  EXPECT_STREQ(CimWrapperVariantOf(CimWrapperId::CimGetVPD).name, "CimGetVPD");
  EXPECT_EQ(CimWrapperVariantOf(CimWrapperId::CimIsCIMServerRunning).rule, CimAttemptRule::ThreeAttempts);
}

TEST(CimWrapperHelpers, PortTextsAndTexts) {
  char buffer[40];
  std::memset(buffer, 'x', sizeof buffer);
  WwnToHexString(kWwn.wwn, buffer, 31);
  EXPECT_EQ(buffer[0], 'x') << "a buffer below 32 bytes is left alone";
  WwnToHexString(kWwn.wwn, buffer, 32);
  EXPECT_EQ(std::string(buffer), "2000001122ABCDEF");
  EXPECT_TRUE(std::all_of(buffer + 16, buffer + 32, [](char c) { return c == 0; }));
  EXPECT_EQ(buffer[32], 'x');
  const HBA_WWN mac = portId("001122010203");
  EXPECT_EQ(MacToHexString(mac.wwn, buffer, 32), 0);
  EXPECT_EQ(std::string(buffer), "001122010203");
  EXPECT_EQ(MacToDashedHexString(mac.wwn, buffer, 32), 0);
  EXPECT_EQ(std::string(buffer), "00-11-22-01-02-03");
  EXPECT_EQ(MacToDashedHexString(mac.wwn, buffer, 31), 1);

  EXPECT_EQ(HexTextToNumber("ff"), 255u);
  EXPECT_EQ(HexTextToNumber("1g"), 16u);
  EXPECT_EQ(HexTextToNumber("100000000"), 0u);
  EXPECT_TRUE(IsAllZeroStr(""));
  EXPECT_TRUE(IsAllZeroStr("0000000000000000"));
  EXPECT_FALSE(IsAllZeroStr("0000000000000001"));

  char name[8], version[8];
  SplitNameVersion(CIMValue(String("drv v1 v2")), name, sizeof name, version, sizeof version);
  EXPECT_EQ(std::string(name), "drv");
  EXPECT_EQ(std::string(version), "1 v2");
  SplitNameVersion(CIMValue(String("kvtfc")), name, sizeof name, version, sizeof version);
  EXPECT_EQ(std::string(name), "kvtfc") << "no \" v\": the whole text is the name";
  EXPECT_EQ(std::string(version), "");
  SplitNameVersion(CIMValue(String("averylongname v12.0.1")), name, sizeof name, version, sizeof version);
  EXPECT_EQ(std::string(name), "averylo");
  EXPECT_EQ(std::string(version), "12.0.1");

  uint8_t uuid[16] = {};
  EXPECT_TRUE(HexStrToBytes16("00112233445566778899AABBCCDDEEFF", uuid));
  EXPECT_EQ(uuid[0], 0x00);
  EXPECT_EQ(uuid[15], 0xFF);
  uint8_t untouched[16] = {};
  EXPECT_FALSE(HexStrToBytes16("00112233-4455-6677-8899-AABBCCDDEEFF", untouched));
  EXPECT_FALSE(HexStrToBytes16("0011", untouched));
  EXPECT_TRUE(std::all_of(std::begin(untouched), std::end(untouched), [](uint8_t b) { return b == 0; }));

  CIMCredentials from = anyEntry(), to{};
  std::strcpy(from.Password, "pw");
  EXPECT_EQ(CopyCimHostEntry(&to, &from), &to);
  EXPECT_EQ(std::memcmp(&to, &from, sizeof to), 0);
}

TEST(CimWrapperHelpers, TheWrappersGetters) {
  CIMInstance i("REDIVU_FCPort");
  i.addProperty(CIMProperty("Signed", CIMValue(kvtcim::Sint32(-45))));
  i.addProperty(CIMProperty("Wide", CIMValue(kvtcim::Uint32(7))));
  i.addProperty(CIMProperty("Flag", CIMValue(true)));
  i.addProperty(CIMProperty("Off", CIMValue(false)));
  i.addProperty(CIMProperty("Bytes", CIMValue(Array<kvtcim::Uint8>{1, 2, 3})));
  i.addProperty(CIMProperty("Signs", CIMValue(Array<kvtcim::Sint8>{-1, 2})));
  i.addProperty(CIMProperty("Scalar", CIMValue(kvtcim::Uint8(1))));
  i.addProperty(CIMProperty("Null", CIMValue(kvtcim::CIMTYPE_SINT32, false)));
  EXPECT_EQ(GetSint32Property(&i, "signed"), -45) << "names match without regard to case";
  EXPECT_EQ(GetSint32Property(&i, "Wide"), -1) << "no widening";
  EXPECT_EQ(GetSint32Property(&i, "Null"), -1);
  EXPECT_EQ(GetSint32Property(nullptr, "Signed"), -1);
  EXPECT_EQ(GetBooleanProperty(&i, "Flag"), 1);
  EXPECT_EQ(GetBooleanProperty(&i, "Off"), 0);
  EXPECT_EQ(GetBooleanProperty(&i, "Wide"), -1);
  EXPECT_EQ(GetUint16Property(&i, "Wide"), 0xFFFF);
  EXPECT_EQ(text(GetStringProperty(&i, "Wide")), "Not Available");
  EXPECT_EQ(GetUint8Property(nullptr, "Scalar"), 255);

  Array<kvtcim::Uint8> bytes{9};
  EXPECT_EQ(GetUint8ArrayProperty(&i, "Bytes", bytes), 0u);
  EXPECT_EQ(bytes.size(), 3u);
  Array<kvtcim::Uint8> kept{9};
  EXPECT_EQ(GetUint8ArrayProperty(&i, "Scalar", kept), 419u);
  EXPECT_EQ(GetUint8ArrayProperty(&i, "Signs", kept), 419u) << "another element type";
  EXPECT_EQ(GetUint8ArrayProperty(&i, "Missing", kept), 418u);
  EXPECT_EQ(GetUint8ArrayProperty(nullptr, "Bytes", kept), 412u);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], 9) << "a failing getter leaves the array";
  Array<kvtcim::Sint8> signs;
  EXPECT_EQ(GetSint8ArrayProperty(&i, "Signs", signs), 0u);
  EXPECT_EQ(signs[0], -1);
}
