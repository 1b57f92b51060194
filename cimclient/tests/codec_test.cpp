// One table of CIM types: each value is read from a property the stand-in
// serves (its own writer, the client's reader) and sent as a method
// parameter that the stand-in logs and echoes (the client's writer, the
// stand-in's reader, then the client's reader again).
#include "CimTestSupport.h"

using namespace kvtcim;
using namespace cimtest;
using nlohmann::json;

namespace {

// One row feeds both directions: property is also the name of the method parameter, and the type
// in logged is also the type the fixture declares for it.
struct CodecCase {
  const char* property;
  json fixtureValue;  // as the fixture writes it
  CIMValue value;     // as the client holds it
  const char* text;   // CIMValue::toString
  json logged;        // the type and value the stand-in logs for the parameter
};

// Builds the host's data from the table, so a new row needs no change here: each case becomes a
// property of one KVTTEST_Values instance and an input parameter of its Echo method.
json valuesFixture(const std::vector<CodecCase>& cases) {
  json f = cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword);
  json in = json::array();
  json props = json::object();
  for (const CodecCase& c : cases) {
    props[c.property] = c.fixtureValue;
    in.push_back(json::array({c.property, c.logged["type"]}));
  }
  // This class and its instance "job" exist for the reference case, whose fixture value "#job"
  // names that instance by its id.
  f["classes"].push_back({{"name", "KVTTEST_Job"}, {"keys", {"InstanceID", "Owner"}},
                          {"properties", {{"InstanceID", "string"}, {"Owner", "string"}}}});
  f["classes"].push_back({{"name", "KVTTEST_Values"},
                          {"keys", {"Name"}},
                          {"methods", {{"Echo", {{"returnType", "uint32"}, {"return", 0}, {"in", in}, {"echo", true}}}}}});
  f["instances"].push_back({{"id", "job"}, {"class", "KVTTEST_Job"}, {"properties", {{"InstanceID", "job-1"}, {"Owner", "me"}}}});
  // Set after the loop because Name is the key of the class, not a case; a row called "Name" would
  // be overwritten here.
  props["Name"] = "values";
  f["instances"].push_back({{"class", "KVTTEST_Values"}, {"properties", props}});
  return f;
}

// Reads the values from an enumerated instance first, then sends the table's values through Echo
// and checks both what the host logged and what came back.
TEST(CimCodec, EveryTypeBothWays) {
  const CIMObjectPath job("root/korvat:KVTTEST_Job.InstanceID=\"job-1\",Owner=\"me\"");
  // Many numbers sit where a wrong width or sign would show: 200 does not fit a signed byte,
  // 4000000000 does not fit a signed 32-bit integer, and 18446744073709551615 is the largest
  // uint64, which a double cannot hold exactly. The reference expects Owner first in the client's
  // text but InstanceID first in the host's log.
  const std::vector<CodecCase> cases = {
      {"Flag", true, CIMValue(true), "TRUE", {{"type", "boolean"}, {"value", "TRUE"}}},
      {"Small", {{"uint8", 200}}, CIMValue(Uint8(200)), "200", {{"type", "uint8"}, {"value", "200"}}},
      {"Medium", {{"uint16", 65535}}, CIMValue(Uint16(65535)), "65535", {{"type", "uint16"}, {"value", "65535"}}},
      {"Word", {{"uint32", 4000000000u}}, CIMValue(Uint32(4000000000u)), "4000000000",
       {{"type", "uint32"}, {"value", "4000000000"}}},
      {"Large", {{"uint64", 18446744073709551615ull}}, CIMValue(Uint64(18446744073709551615ull)),
       "18446744073709551615", {{"type", "uint64"}, {"value", "18446744073709551615"}}},
      {"Signed", {{"sint32", -5}}, CIMValue(Sint32(-5)), "-5", {{"type", "sint32"}, {"value", "-5"}}},
      {"SmallSigned", {{"sint8", -128}}, CIMValue(Sint8(-128)), "-128", {{"type", "sint8"}, {"value", "-128"}}},
      {"Short", {{"sint16", -300}}, CIMValue(Sint16(-300)), "-300", {{"type", "sint16"}, {"value", "-300"}}},
      {"Long", {{"sint64", -9000000000ll}}, CIMValue(Sint64(-9000000000ll)), "-9000000000",
       {{"type", "sint64"}, {"value", "-9000000000"}}},
      {"Ratio", {{"real64", "0.25"}}, CIMValue(Real64(0.25)), "0.25", {{"type", "real64"}, {"value", "0.25"}}},
      {"Letter", {{"char16", "K"}}, CIMValue(Char16(u'K')), "K", {{"type", "char16"}, {"value", "K"}}},
      {"When", {{"datetime", "20261219101500.000000+060"}}, CIMValue(CIMDateTime(String("20261219101500.000000+060"))),
       "20261219101500.000000+060", {{"type", "datetime"}, {"value", "20261219101500.000000+060"}}},
      {"Text", "a<b & \"c\" ü", CIMValue(String("a<b & \"c\" ü")), "a<b & \"c\" ü",
       {{"type", "string"}, {"value", "a<b & \"c\" ü"}}},
      {"Texts", {{"string[]", {"x", "y,z"}}}, CIMValue(Array<String>{"x", "y,z"}), "x,y,z",
       {{"type", "string[]"}, {"value", {"x", "y,z"}}}},
      {"Bytes", {{"uint8[]", {1, 2, 255}}}, CIMValue(Array<Uint8>{1, 2, 255}), "1,2,255",
       {{"type", "uint8[]"}, {"value", {"1", "2", "255"}}}},
      {"NoShorts", {{"uint16[]", json::array()}}, CIMValue(Array<Uint16>()), "",
       {{"type", "uint16[]"}, {"value", json::array()}}},
      {"OneShort", {{"uint16[]", {9}}}, CIMValue(Array<Uint16>{9}), "9", {{"type", "uint16[]"}, {"value", {"9"}}}},
      {"Job", {{"reference", "#job"}}, CIMValue(job), "root/korvat:KVTTEST_Job.Owner=\"me\",InstanceID=\"job-1\"",
       {{"type", "reference"}, {"value", "root/korvat:KVTTEST_Job.InstanceID=\"job-1\",Owner=\"me\""}}},
      {"Missing", {{"uint32", nullptr}}, CIMValue(CIMTYPE_UINT32, false), "", {{"type", "uint32"}, {"value", nullptr}}},
  };
  cimsim::TestHost host(valuesFixture(cases));
  CIMClient client;
  connect(client, host, false);
  Array<CIMInstance> all = client.enumerateInstances("root/korvat", "KVTTEST_Values");
  // Stops the test here on any other count, since the next line takes element 0.
  ASSERT_EQ(all.size(), 1u);
  const CIMInstance& values = all[0];
  EXPECT_EQ(text(values.getPath().toString()), "KVTTEST_Values.Name=\"values\"");

  Array<CIMParamValue> in;
  for (const CodecCase& c : cases) {
    Uint32 at = values.findProperty(c.property);
    ASSERT_NE(at, CIM_NOT_FOUND) << c.property;
    CIMValue read = values.getProperty(at).getValue();
    // Compares type and value, which the text check below cannot: a null and an empty array both
    // print as "".
    EXPECT_TRUE(read.equal(c.value)) << c.property << " reads as " << text(read.toString());
    EXPECT_EQ(text(read.toString()), c.text) << c.property;
    // Sends the table's value rather than the one just read, so a reading error cannot carry over
    // into the check of the writer.
    in.append(CIMParamValue(c.property, c.value));
  }
  Array<CIMParamValue> out;
  CIMValue result = client.invokeMethod("root/korvat", values.getPath(), "Echo", in, out);
  EXPECT_TRUE(result.equal(CIMValue(Uint32(0))));

  // The method call is the latest request, after the enumeration, so its parameters are in the
  // last entry.
  json logged = host.server.requests().back()["params"];
  // Both sizes must match before the loop indexes the two lists by case number; it also relies on
  // parameters keeping the order they were sent in.
  ASSERT_EQ(logged.size(), cases.size());
  ASSERT_EQ(out.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // A copy, because the table leaves out the name that the host logs with each parameter.
    json expected = cases[i].logged;
    expected["name"] = cases[i].property;
    EXPECT_EQ(logged[i], expected) << cases[i].property;
    EXPECT_EQ(text(out[i].getParameterName()), cases[i].property);
    EXPECT_TRUE(out[i].getValue().equal(cases[i].value))
        << cases[i].property << " comes back as " << text(out[i].getValue().toString());
  }
}

}  // namespace
