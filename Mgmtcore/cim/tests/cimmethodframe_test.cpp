// The method frame every CIM method runs in (entry trace, catch-all,
// time-out handler, traces), the provider call's reply, the property
// getters and the text helpers the methods share.
#include <cstring>
#include <stdexcept>

#include "CimMethodTest.h"
#include "cim/CimText.h"
#include "cim/CimTrace.h"

using namespace cimtest;
using cim::CimClientApi;
using cim::CimMethod;
using cim::CimMethodFrame;
using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

// Making a session sends nothing, so nothing needs to listen on this port. It serves tests whose
// bodies never reach a provider.
CimClientApi offlineSession() { return session("127.0.0.1", 1); }

// What a frame does with what its body throws, by the method's departures.
TEST(CimMethodFrame, CatchAllThrowsFailedOrAnswersAsTheMethodSays) {
  // Both kinds of line are needed: the debug lines are compared text by text and the error lines
  // are counted.
  RmLog log(core::kLogCimDebug | core::kLogCimErrors);
  CimClientApi s = offlineSession();
  // A method is described by how it departs from the defaults. The rows that leave entry and
  // exceptionTrace unset show those defaults in their lines, "Init" and "Exception"; a null
  // pointer turns the line off.
  struct Row {
    const char* what;
    CimMethod method;
    std::function<uint32_t()> body;
    int64_t expect;  // -1: CIMException(CIM_ERR_FAILED) thrown
    std::vector<std::string> lines;  // debug lines of the place, in order
  };
  const std::vector<Row> rows = {
      {"a session core's CIMException with its own code",
       {.place = "CimClientApi::Thrower"},
       []() -> uint32_t { throw kvtcim::CIMException(kvtcim::CIM_ERR_NOT_FOUND); },
       -1,
       {"Init", "Exception"}},
      {"a foreign exception, no entry or exception line",
       {.place = "CimClientApi::Quiet", .entry = nullptr, .exceptionTrace = nullptr},
       []() -> uint32_t { throw std::runtime_error("x"); },
       -1,
       {}},
      {"an absorbing method with its own lines",
       {.place = "CimClientApi::Absorber",
        .entry = "Init Absorber",
        .exceptionTrace = "Exception in Absorber",
        .exceptionExit = "Exiting Absorber",
        .absorbs = true},
       []() -> uint32_t { throw kvtcim::TypeMismatchException(); },
       1,
       {"Init Absorber", "Exception in Absorber", "Exiting Absorber"}},
      {"a time-out handler answers 303",
       {.place = "CimClientApi::Timed", .timeoutGives303 = true, .timeoutTrace = "TimeoutException"},
       []() -> uint32_t { throw kvtcim::ConnectionTimeoutException(); },
       303,
       {"Init", "TimeoutException"}},
      {"without one a time-out is an exception like any other",
       {.place = "CimClientApi::Untimed"},
       []() -> uint32_t { throw kvtcim::ConnectionTimeoutException(); },
       -1,
       {"Init", "Exception"}},
      {"a body's status passes unchanged",
       {.place = "CimClientApi::Fine"},
       []() -> uint32_t { return 412; },
       412,
       {"Init"}},
  };
  for (const Row& row : rows) {
    int64_t got = 0;
    // The status and the exception are folded into one number, with -1 for the exception. It
    // cannot collide with a status, because those are unsigned and the variable is wider.
    try {
      got = s.RunMethod(row.method, row.body);
    } catch (const kvtcim::CIMException& e) {
      // The first row throws CIM_ERR_NOT_FOUND and still has to arrive as CIM_ERR_FAILED: the
      // frame does not pass the original code on.
      EXPECT_EQ(e.getCode(), kvtcim::CIM_ERR_FAILED) << row.what;
      got = -1;
    }
    EXPECT_EQ(got, row.expect) << row.what;
    std::vector<std::string> lines;
    // The colon ends the place, so a method whose name merely begins with this one is not counted
    // in.
    const std::string debugPlace = std::string("CIM_DEBUG@") + row.method.place + ":";
    for (const std::string& line : log.lines(debugPlace)) {
      // What stands between the place and the next blank is dropped, and the text after that blank
      // is compared. The search starts at the place because the log's own prefix may hold blanks
      // too.
      const size_t text = line.find(' ', line.find(debugPlace));
      lines.push_back(line.substr(text + 1));
    }
    EXPECT_EQ(lines, row.lines) << row.what;
    // Every handled exception leaves its line with host "," user.
    const size_t errorLines = log.lines(std::string(row.method.place) + " - 127.0.0.1,ridu:").size();
    // The catch-all leaves one error line, whether it throws (-1) or absorbs (1). The time-out
    // handler's 303 and the body's own 412 leave none.
    EXPECT_EQ(errorLines, row.expect == -1 || row.expect == 1 ? 1u : 0u) << row.what;
  }
}

// The frame has to close the connection before its exception leaves, or the next Connect would
// find the old one still in use.
TEST(CimMethodFrame, DisconnectsFirstWhenTheMethodHoldsAConnection) {
  MethodHost h(baseHost(cimsim::BaseHost::Bare));
  CimClientApi s = h.Session();
  // The session holds this connection when the body throws; it is the first of the two counted at
  // the end.
  ASSERT_EQ(s.Connect(), 0u);
  EXPECT_THROW(s.RunMethod({.place = "CimClientApi::Holder", .disconnectFirst = true},
                           []() -> uint32_t { throw std::runtime_error("x"); }),
               kvtcim::CIMException);
  // Connecting again opens a new connection: the frame closed the first.
  // (Counted once a request on it was answered: the stand-in accepts
  // after the client's connect returns.)
  ASSERT_EQ(s.Connect(), 0u);
  kvtcim::Array<kvtcim::CIMInstance> ports;
  ASSERT_EQ(s.EnumerateInstancesDefaultNs("CIM_LogicalPort", ports, 0), 0u);
  // Two connections mean that the second Connect had to open a new one. A count of 1 would mean
  // that the frame had left the first in place.
  EXPECT_EQ(h.host.server.connections(), 2u);
}

// Texts are composed in 2,048 bytes: a longer one is cut there, whatever
// the provider sent; the line itself is cut by the debug trace (1,023).
TEST(CimMethodFrame, TracesComposeLongTextsInsideTheirBuffer) {
  RmLog log(core::kLogCimDebug);
  CimClientApi s = offlineSession();
  // The text is longer than the 2,048 bytes it is composed in, so it meets that limit first and
  // the shorter one of the debug line after it.
  const std::string provider(5000, 'x');
  // The entry line is turned off, so the traced text is the one line this place writes.
  s.RunMethod({.place = "CimClientApi::Long", .entry = nullptr}, [&](CimMethodFrame& m) {
    m.Tracef(__LINE__, "DeviceID = %s", provider.c_str());
    return 0u;
  });
  const std::vector<std::string> lines = log.lines("CIM_DEBUG@CimClientApi::Long:");
  ASSERT_EQ(lines.size(), 1u);
  const size_t text = lines[0].find("CIM_DEBUG@");
  // The length is taken from the tag on, as the log's prefix is not part of the limit. One byte of
  // the limit is the terminator's, hence the minus 1.
  EXPECT_EQ(lines[0].size() - text, cim::kCimDebugLineBytes - 1);
}

TEST(CimProviderCall, ReplyMapsTheReturnAndReadsOutParametersByExactName) {
  struct Row {
    CIMValue rc;
    uint32_t status;
  };
  // The argument of Status is the answer for a return value that is no uint32. 40064 loses its
  // 40000 and becomes 64, while a uint16 0, the string "0" and a null uint32 all give the 99
  // passed in. A zero of the wrong type is therefore not a success.
  const std::vector<Row> rows = {{CIMValue(kvtcim::Uint32(0)), 0},      {CIMValue(kvtcim::Uint32(40064)), 64},
                                 {CIMValue(kvtcim::Uint32(32968)), 4},  {CIMValue(kvtcim::Uint32(2)), 1},
                                 {CIMValue(kvtcim::Uint16(0)), 99},     {CIMValue(String("0")), 99},
                                 {CIMValue(kvtcim::CIMTYPE_UINT32, false), 99}};
  for (const Row& row : rows) {
    cim::CimProviderReply reply;
    reply.returnValue = row.rc;
    EXPECT_EQ(reply.Status(99), row.status) << row.rc.toString().getCString();
  }
  cim::CimProviderReply reply;
  // Three entries, two of the exact name and one that differs in case between them: a lookup that
  // ignored case or stopped at the first would show a 7 or a 1 somewhere on its way to the 2.
  reply.out.append(kvtcim::CIMParamValue("nBootBIOSStatus", CIMValue(kvtcim::Uint32(1))));
  reply.out.append(kvtcim::CIMParamValue("nbootbiosstatus", CIMValue(kvtcim::Uint32(7))));
  reply.out.append(kvtcim::CIMParamValue("nBootBIOSStatus", CIMValue(kvtcim::Uint32(2))));
  kvtcim::Uint32 value = 0;
  EXPECT_TRUE(reply.Out("nBootBIOSStatus", value));
  EXPECT_EQ(value, 2u) << "the last one of exactly that name";
  EXPECT_FALSE(reply.Out("Other", value));
  reply.out.append(kvtcim::CIMParamValue("nBootBIOSStatus", CIMValue(String("3"))));
  // The newest entry of that name is a string. The lookup throws and does not fall back to the
  // uint32 before it.
  EXPECT_THROW(reply.Out("nBootBIOSStatus", value), kvtcim::TypeMismatchException);
}

// The getters: one type each, a sentinel (or a status) for anything else.
TEST(CimProperties, GettersAcceptTheirTypeAloneAndNeverThrow) {
  CIMInstance i("REDIVU_FCPort");
  i.addProperty(CIMProperty("U8", CIMValue(kvtcim::Uint8(7))));
  i.addProperty(CIMProperty("U16", CIMValue(kvtcim::Uint16(9))));
  i.addProperty(CIMProperty("U32", CIMValue(kvtcim::Uint32(11))));
  i.addProperty(CIMProperty("U64", CIMValue(kvtcim::Uint64(13))));
  i.addProperty(CIMProperty("Text", CIMValue(String("abc"))));
  // A property that is there with the right type but holds no value; it has to read like a missing
  // one.
  i.addProperty(CIMProperty("NullU32", CIMValue(kvtcim::CIMTYPE_UINT32, false)));
  i.addProperty(CIMProperty("Texts", CIMValue(Array<String>{"a", "b"})));
  i.addProperty(CIMProperty("Numbers", CIMValue(Array<kvtcim::Uint32>{1, 2})));
  const CIMInstance* none = nullptr;
  const CIMInstance empty;
  EXPECT_EQ(cim::GetUint8Property(&i, "u8"), 7u) << "names without regard to case";
  // The value 9 would fit into 8 bits, but the type decides and not the value. Each getter's
  // sentinel is the highest value of its width, so a property that really holds 255 cannot be told
  // from a failed read.
  EXPECT_EQ(cim::GetUint8Property(&i, "U16"), 255u);
  EXPECT_EQ(cim::GetUint8Property(none, "U8"), 255u);
  EXPECT_EQ(cim::GetUint16Property(&i, "U16"), 9u);
  EXPECT_EQ(cim::GetUint16Property(&i, "U32"), 0xFFFFu) << "no widening or narrowing";
  EXPECT_EQ(cim::GetUint32Property(&i, "U32"), 11u);
  EXPECT_EQ(cim::GetUint32Property(&i, "NullU32"), 0xFFFFFFFFu);
  EXPECT_EQ(cim::GetUint32Property(&empty, "U32"), 0xFFFFFFFFu);
  EXPECT_EQ(cim::GetUint32Property(&i, "Missing"), 0xFFFFFFFFu);
  EXPECT_EQ(cim::GetUint64Property(&i, "U64"), 13u);
  EXPECT_EQ(cim::GetUint64Property(&i, "U32"), ~uint64_t{0});
  EXPECT_EQ(text(cim::GetStringProperty(&i, "Text")), "abc");
  // A number is not turned into text: the string getter has its sentinel too, a fixed text that
  // callers must not take for data.
  EXPECT_EQ(text(cim::GetStringProperty(&i, "U32")), "Not Available");
  EXPECT_EQ(text(cim::GetStringProperty(&i, "Texts")), "Not Available");
  const kvtcim::CIMObject object(i);
  EXPECT_EQ(cim::GetUint32Property(&object, "U32"), 11u);
  EXPECT_EQ(text(cim::GetStringProperty(&object, "Text")), "abc");
  EXPECT_EQ(cim::GetUint16Or32Property(&i, "U16"), 9u);
  EXPECT_EQ(cim::GetUint16Or32Property(&i, "U32"), 11u);
  // This getter takes two widths and no third: the 8-bit property gives the 32-bit sentinel,
  // although its value would fit.
  EXPECT_EQ(cim::GetUint16Or32Property(&i, "U8"), 0xFFFFFFFFu);

  Array<String> texts{"kept"};
  EXPECT_EQ(cim::GetStringArrayProperty(&i, "Texts", texts), 0u);
  // A successful read replaces the caller's array; appending would have made it three.
  EXPECT_EQ(texts.size(), 2u);
  Array<String> untouched{"kept"};
  // The array getters tell their failures apart: 412 for no instance, 418 for no such property,
  // 419 for one of another type. None of them touches the caller's array, as its size shows at the
  // end.
  EXPECT_EQ(cim::GetStringArrayProperty(&i, "Text", untouched), 419u) << "a scalar";
  EXPECT_EQ(cim::GetStringArrayProperty(&i, "Numbers", untouched), 419u) << "another element type";
  EXPECT_EQ(cim::GetStringArrayProperty(&i, "Missing", untouched), 418u);
  EXPECT_EQ(cim::GetStringArrayProperty(none, "Texts", untouched), 412u);
  EXPECT_EQ(untouched.size(), 1u);
  Array<kvtcim::Uint32> numbers;
  EXPECT_EQ(cim::GetUint32ArrayProperty(&i, "Numbers", numbers), 0u);
  EXPECT_EQ(numbers.size(), 2u);
  EXPECT_EQ(cim::GetUint32ArrayProperty(&i, "Texts", numbers), 419u);
}

TEST(CimProperties, IdentifyingInfoTakesTheLastMatchingDescription) {
  CIMInstance i("VIVOVUZ_EthernetPort");
  // The two arrays are read in parallel, the description at an index naming the value at the same
  // index. "Serial" and "serial" both match without regard to case, and the later one at index 1
  // picks "B".
  i.addProperty(CIMProperty("IdentifyingDescriptions", CIMValue(Array<String>{"Serial", "serial", "Other"})));
  i.addProperty(CIMProperty("OtherIdentifyingInfo", CIMValue(Array<String>{"A", "B", "C"})));
  String out("unchanged");
  cim::GetOtherIdentifyingInfo(&i, "SERIAL", out);
  EXPECT_EQ(text(out), "B");
  out = String("unchanged");
  cim::GetOtherIdentifyingInfo(&i, "Missing", out);
  EXPECT_EQ(text(out), "unchanged");
  cim::GetOtherIdentifyingInfo(nullptr, "Serial", out);
  EXPECT_EQ(text(out), "unchanged");

  CIMInstance shortInfo("VIVOVUZ_EthernetPort");
  // The description matches at index 1, but the value array has one entry. The index has to be
  // checked against the second array, or the read would go past its end.
  shortInfo.addProperty(CIMProperty("IdentifyingDescriptions", CIMValue(Array<String>{"X", "SerialNumber"})));
  shortInfo.addProperty(CIMProperty("OtherIdentifyingInfo", CIMValue(Array<String>{"only"})));
  out = String("unchanged");
  cim::GetOtherIdentifyingInfo(&shortInfo, "SerialNumber", out);
  EXPECT_EQ(text(out), "unchanged") << "no value at the matched index";
  CIMInstance numbers("VIVOVUZ_EthernetPort");
  numbers.addProperty(CIMProperty("IdentifyingDescriptions", CIMValue(Array<kvtcim::Uint32>{1})));
  // Unlike the single-type getters this one throws for a description array of another element
  // type, so its callers need a frame around it.
  EXPECT_THROW(cim::GetOtherIdentifyingInfo(&numbers, "SerialNumber", out), kvtcim::TypeMismatchException);

  CIMInstance port("VIVOVUZ_FCPort");
  // The first description matches but its value is empty, so the search has to go on to the second
  // one.
  port.addProperty(CIMProperty("IdentifyingDescriptions",
                               CIMValue(Array<String>{"SerialNumber + Sub-AdapterID", "VPD:SERIAL_NUMBER"})));
  port.addProperty(CIMProperty("OtherIdentifyingInfo", CIMValue(Array<String>{"", "KV1:2"})));
  EXPECT_EQ(text(cim::SerialKeyOf(port)), "KV1:2") << "the first non-empty text";
  // The serial number is what stands before the colon of the key, "KV1" from "KV1:2"; a key
  // without a colon is the serial number itself.
  EXPECT_EQ(text(cim::SerialNumberOfKey(cim::SerialKeyOf(port))), "KV1");
  EXPECT_EQ(text(cim::SerialNumberOfKey("KV1")), "KV1");
}

// The buffers a method fills: a whole text or nothing, or a text cut to fit;
// dashes out of a MAC without writing past the buffer.
TEST(CimText, CallerBuffersAreNeverOverrun) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // Eight characters need nine bytes with the terminator, one more than there are. Nothing is
  // written, not even a terminator.
  EXPECT_FALSE(cim::CopyWhole("12345678", buf, sizeof buf));
  EXPECT_EQ(buf[0], '#') << "unchanged";
  EXPECT_TRUE(cim::CopyWhole("1234567", buf, sizeof buf));
  EXPECT_STREQ(buf, "1234567");
  // The other kind of copy fills what it can: ten letters into eight bytes leave seven and the
  // terminator.
  cim::CopyCut("abcdefghij", buf, sizeof buf);
  EXPECT_STREQ(buf, "abcdefg");

  // Twelve digits and a terminator fit exactly. The text with its dashes has 17 characters, so the
  // limit has to apply to what is written and not to what is read.
  char mac[13];
  std::memset(mac, '#', sizeof mac);
  EXPECT_TRUE(cim::StripMacDashes("02-00-00-12-34-56", mac, sizeof mac));
  EXPECT_STREQ(mac, "020000123456");
  EXPECT_TRUE(cim::StripMacDashes("020000123456", mac, sizeof mac));
  EXPECT_STREQ(mac, "020000123456") << "a text without dashes is copied unchanged";
  char small[6];
  EXPECT_FALSE(cim::StripMacDashes("02-00-00-12-34-56", small, sizeof small));
  // A buffer that is too short still ends in a terminated text, five digits of the twelve, and
  // false tells the caller that it is not the whole address.
  EXPECT_STREQ(small, "02000");
  // A null buffer is refused even though the size given with it is not 0.
  EXPECT_FALSE(cim::StripMacDashes("02-00", nullptr, 4));
}

}  // namespace
