// The value classes on their own: names, paths, instances, typed values.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "cimclient/Cim.h"

using namespace kvtcim;

TEST(CimValues, NamesEqualWithoutCase) {
  EXPECT_EQ(CIMName("REDIVU_FCPort"), CIMName("redivu_fcport"));
  EXPECT_NE(CIMName("REDIVU_FCPort"), CIMName("REDIVU_FCPortStatistics"));
  EXPECT_EQ(CIMNamespaceName("/root/korvat").getString(), String("root/korvat"));
  EXPECT_THROW(CIMNamespaceName("root//korvat"), InvalidNamespaceNameException);
}

TEST(CimValues, PathTextPutsInstanceIdLast) {
  Array<CIMKeyBinding> keys;
  keys.append(CIMKeyBinding("InstanceID", "REDIVU:job 1", CIMKeyBinding::STRING));
  keys.append(CIMKeyBinding("Key", "a\"b\\c", CIMKeyBinding::STRING));
  keys.append(CIMKeyBinding("Number", "7", CIMKeyBinding::NUMERIC));
  keys.append(CIMKeyBinding("Flag", "TRUE", CIMKeyBinding::BOOLEAN));
  CIMObjectPath path(String(), CIMNamespaceName(), "REDIVU_ConcreteJob", keys);
  EXPECT_EQ(path.toString().getCString(),
            "REDIVU_ConcreteJob.Key=\"a\\\"b\\\\c\",Number=7,Flag=TRUE,InstanceID=\"REDIVU:job 1\"");
  // The text reads back as the same path, and bindings compare by value.
  CIMObjectPath back(path.toString());
  EXPECT_TRUE(back.identical(path));
  EXPECT_EQ(back.getKeyBindings().size(), 4u);
  EXPECT_EQ(CIMObjectPath("//host/root/korvat:C.K=\"v\"").toString().getCString(), "//host/root/korvat:C.K=\"v\"");
  EXPECT_TRUE(CIMObjectPath("c.N=0x10").identical(CIMObjectPath("C.n=16")));
  EXPECT_THROW(CIMObjectPath("C.K=\"open"), MalformedObjectNameException);
  EXPECT_THROW(CIMObjectPath(".K=1"), MalformedObjectNameException);
}

TEST(CimValues, InstanceIsAValueWithADeepClone) {
  CIMInstance port("REDIVU_FCPort");
  port.addProperty(CIMProperty("DeviceID", CIMValue(String("1000001F2B000000"))));
  port.addProperty(CIMProperty("Speed", CIMValue(Uint64(8000000000ull))));
  EXPECT_THROW(port.addProperty(CIMProperty("deviceid", CIMValue(String("x")))), AlreadyExistsException);
  EXPECT_EQ(port.findProperty("SPEED"), 1u);
  EXPECT_EQ(port.findProperty("Missing"), CIM_NOT_FOUND);
  EXPECT_THROW(port.getProperty(2), IndexOutOfBoundsException);

  CIMInstance copy = port.clone();
  Uint32 speed = copy.findProperty("Speed");
  CIMProperty p = copy.getProperty(speed);
  p.setValue(CIMValue(Uint64(1)));
  copy.removeProperty(speed);
  copy.addProperty(p);
  Uint64 original = 0;
  port.getProperty(port.findProperty("Speed")).getValue().get(original);
  EXPECT_EQ(original, 8000000000ull);
  EXPECT_EQ(copy.getPropertyCount(), 2u);
  EXPECT_EQ(copy.getClassName(), CIMName("REDIVU_FCPort"));

  // Copies share their data until a change: the other copies keep theirs.
  CIMInstance before = port;
  port.setPath(CIMObjectPath("REDIVU_FCPort.DeviceID=\"1000001F2B000000\""));
  port.removeProperty(0);
  EXPECT_EQ(port.getPropertyCount(), 1u);
  EXPECT_EQ(before.getPropertyCount(), 2u);
  EXPECT_EQ(before.getPath().getKeyBindings().size(), 0u);
  CIMProperty renamed = before.getProperty(0);
  renamed.setName("PermanentAddress");
  EXPECT_EQ(before.getProperty(0).getName(), CIMName("DeviceID"));
  EXPECT_EQ(renamed.getValue(), before.getProperty(0).getValue());

  CIMInstance none;
  EXPECT_THROW(none.getClassName(), UninitializedObjectException);
  EXPECT_THROW(CIMInstance{CIMObject()}, DynamicCastFailedException);
}

// Lookups of an instance read many times go through a table of its names:
// every name in any case, the names the table folds together but that are
// not equal, and every change of the instance, on it and on a copy that
// shares its data.
TEST(CimValues, LookupsOfAnInstanceReadOftenFindEachName) {
  CIMInstance data("VIVOVUZ_PGData");
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back("PriorityGroup" + std::to_string(i));
  names.push_back("Key@");  // '@' and '`' differ only in bit 5
  for (size_t i = 0; i < names.size(); ++i)
    data.addProperty(CIMProperty(CIMName(names[i].c_str()), CIMValue(Uint32(static_cast<Uint32>(i)))));
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const CIMInstance shared = data;
  for (int round = 0; round < 40; ++round) {
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(shared.findProperty(names[i].c_str()), i) << names[i] << " round " << round;
      ASSERT_EQ(shared.findProperty(lower(names[i]).c_str()), i) << names[i] << " round " << round;
      ASSERT_EQ(shared.findProperty(CIMName(names[i].c_str())), i) << names[i] << " round " << round;
    }
    ASSERT_EQ(shared.findProperty("Key`"), CIM_NOT_FOUND);
    ASSERT_EQ(shared.findProperty("PriorityGroup"), CIM_NOT_FOUND);
    ASSERT_EQ(shared.findProperty("PriorityGroup24"), CIM_NOT_FOUND);
  }
  const CIMValue* value = shared.findValue("prioritygroup7");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, CIMValue(Uint32(7)));
  EXPECT_EQ(shared.findValue("Missing"), nullptr);

  // The copy that changes takes its own data; both answer for their own.
  data.removeProperty(0);
  data.addProperty(CIMProperty("Added", CIMValue(Uint32(99))));
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(data.findProperty("PriorityGroup0"), CIM_NOT_FOUND);
    ASSERT_EQ(data.findProperty("PriorityGroup1"), 0u);
    ASSERT_EQ(data.findProperty("Added"), names.size() - 1);
    ASSERT_EQ(shared.findProperty("PriorityGroup0"), 0u);
    ASSERT_EQ(shared.findProperty("Added"), CIM_NOT_FOUND);
  }
  // A change of an instance no other copy holds: its lookups see it at once.
  data.removeProperty(data.findProperty("Added"));
  EXPECT_EQ(data.findProperty("Added"), CIM_NOT_FOUND);
  EXPECT_EQ(data.findProperty("Key@"), names.size() - 2);
}

// A key written in the program finds what the same name as text finds, in
// a small instance (a scan) and in a large one before and after its table
// of names is built: any case, a name the hash folds together with another,
// a prefix and a missing name; findValues answers as findValue for each.
TEST(CimValues, KeysFindWhatTheirTextFinds) {
  struct Row {
    PropertyKey key;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {u"PriorityGroup1", "PriorityGroup1"}, {u"prioritygroup2", "prioritygroup2"},
      {u"PRIORITYGROUP20", "PRIORITYGROUP20"}, {u"Key@", "Key@"},
      {u"Key`", "Key`"},                     {u"PriorityGroup", "PriorityGroup"},
      {u"Missing", "Missing"},
  };
  static constexpr PropertyKey kKeys[] = {kRows[0].key, kRows[1].key, kRows[2].key, kRows[3].key,
                                          kRows[4].key, kRows[5].key, kRows[6].key};
  static_assert(std::size(kKeys) == std::size(kRows));
  for (int groups : {3, 24}) {
    CIMInstance data("VIVOVUZ_PGData");
    for (int i = 0; i < groups; ++i)
      data.addProperty(CIMProperty(CIMName(("PriorityGroup" + std::to_string(i)).c_str()), CIMValue(Uint32(i))));
    data.addProperty(CIMProperty("Key@", CIMValue(Uint32(99))));
    const CIMInstance shared = data;
    // Past the lookups after which a large instance builds its table.
    for (int round = 0; round < 40; ++round) {
      const CIMValue* values[std::size(kKeys)] = {};
      shared.findValues(kKeys, std::size(kKeys), values);
      for (size_t r = 0; r < std::size(kRows); ++r) {
        const Row& row = kRows[r];
        ASSERT_EQ(shared.findProperty(row.key), shared.findProperty(row.text)) << row.text << " of " << groups;
        ASSERT_EQ(shared.findValue(row.key), shared.findValue(row.text)) << row.text << " of " << groups;
        ASSERT_EQ(values[r], shared.findValue(row.text)) << row.text << " of " << groups;
      }
    }
    // Not all alike: the text form is what the other tests check.
    EXPECT_EQ(shared.findProperty(kRows[1].key), 2u);
    EXPECT_EQ(shared.findProperty(kRows[3].key), static_cast<Uint32>(groups));
    EXPECT_EQ(shared.findProperty(kRows[2].key), groups > 20 ? 20u : CIM_NOT_FOUND);
    EXPECT_EQ(shared.findValue(kRows[6].key), nullptr);
  }
}

TEST(CimValues, TypedReadsRefuseOtherTypes) {
  CIMValue v(Uint32(5));
  Uint32 x = 0;
  v.get(x);
  EXPECT_EQ(x, 5u);
  Uint16 narrow = 9;
  EXPECT_THROW(v.get(narrow), TypeMismatchException);
  Array<Uint32> list;
  EXPECT_THROW(v.get(list), TypeMismatchException);
  CIMValue null(CIMTYPE_UINT32, false);
  x = 77;
  null.get(x);
  EXPECT_EQ(x, 77u);
  EXPECT_TRUE(null.isNull());
  EXPECT_THROW(null.get(narrow), TypeMismatchException);
}

struct TextCase {
  const char* what;
  CIMValue value;
  const char* text;
  CIMType type;
  bool array;
};

TEST(CimValues, TextForms) {
  const std::vector<TextCase> cases = {
      {"true", CIMValue(true), "TRUE", CIMTYPE_BOOLEAN, false},
      {"uint8 is a number", CIMValue(Uint8(65)), "65", CIMTYPE_UINT8, false},
      {"sint8", CIMValue(Sint8(-5)), "-5", CIMTYPE_SINT8, false},
      {"uint64 max", CIMValue(Uint64(18446744073709551615ull)), "18446744073709551615", CIMTYPE_UINT64, false},
      {"sint32", CIMValue(Sint32(-2147483647 - 1)), "-2147483648", CIMTYPE_SINT32, false},
      {"real64", CIMValue(Real64(0.1)), "0.1", CIMTYPE_REAL64, false},
      {"char16", CIMValue(Char16(u'Z')), "Z", CIMTYPE_CHAR16, false},
      {"string", CIMValue(String("Korvat")), "Korvat", CIMTYPE_STRING, false},
      {"one-element array", CIMValue(Array<Uint16>{7}), "7", CIMTYPE_UINT16, true},
      {"array", CIMValue(Array<String>{"a", "b", "c"}), "a,b,c", CIMTYPE_STRING, true},
      {"empty array", CIMValue(Array<Uint16>()), "", CIMTYPE_UINT16, true},
      {"null", CIMValue(CIMTYPE_UINT32, false), "", CIMTYPE_UINT32, false},
      {"null array", CIMValue(CIMTYPE_STRING, true), "", CIMTYPE_STRING, true},
      {"reference", CIMValue(CIMObjectPath("REDIVU_FCPort.DeviceID=\"10\"")), "REDIVU_FCPort.DeviceID=\"10\"",
       CIMTYPE_REFERENCE, false},
      {"datetime", CIMValue(CIMDateTime(String("20261219101500.000000+000"))), "20261219101500.000000+000",
       CIMTYPE_DATETIME, false},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.value.toString().getCString(), c.text) << c.what;
    EXPECT_EQ(c.value.getType(), c.type) << c.what;
    EXPECT_EQ(c.value.isArray(), c.array) << c.what;
  }
  EXPECT_THROW(CIMDateTime(String("2026")), InvalidDateTimeFormatException);
}

TEST(CimValues, StatusTextsHaveOneFallback) {
  EXPECT_EQ(cimStatusCodeToString(CIM_ERR_NOT_FOUND).getCString(),
            "CIM_ERR_NOT_FOUND: the requested object was not found");
  EXPECT_EQ(cimStatusCodeToString(static_cast<CIMStatusCode>(99)).getCString(), "unrecognized CIM status code 99");
}

namespace {

// Callers choose their answer by the most derived class of what they
// caught: every class is caught by its own handler and by Exception, by no
// other class's handler, and keeps its message.
template <typename... Classes>
struct ExceptionClasses {
  // How many of the classes catch an exception of class T.
  template <typename T>
  static int handlersCatching() {
    return (catches<T, Classes>() + ...);
  }
  template <typename T, typename H>
  static int catches() {
    try {
      if constexpr (std::is_same_v<T, CIMException>)
        throw T(CIM_ERR_FAILED, String("message of the exception"));
      else
        throw T(String("message of the exception"));
    } catch (const H& e) {
      return e.getMessage() == String("message of the exception") ? 1 : 100;
    } catch (const Exception&) {
      return 0;
    }
  }
  static std::vector<int> each() { return {handlersCatching<Classes>()...}; }
};

TEST(CimValues, ExceptionClassesAreDistinct) {
  using All = ExceptionClasses<IndexOutOfBoundsException, AlreadyExistsException, InvalidNameException,
                               InvalidNamespaceNameException, UninitializedObjectException, TypeMismatchException,
                               DynamicCastFailedException, InvalidDateTimeFormatException,
                               DateTimeOutOfRangeException, MalformedObjectNameException, BindFailedException,
                               InvalidLocatorException, CannotCreateSocketException, CannotConnectException,
                               AlreadyConnectedException, NotConnectedException, ConnectionTimeoutException,
                               SSLException>;
  EXPECT_EQ(All::each(), std::vector<int>(18, 1));
  EXPECT_EQ(All::handlersCatching<CIMException>(), 0);
  try {
    throw CIMException(CIM_ERR_NOT_FOUND, String("gone"));
  } catch (const Exception& e) {
    const auto* cim = dynamic_cast<const CIMException*>(&e);
    ASSERT_NE(cim, nullptr);
    EXPECT_EQ(cim->getCode(), CIM_ERR_NOT_FOUND);
    EXPECT_EQ(e.getMessage(), String("gone"));
  }
}

}  // namespace
