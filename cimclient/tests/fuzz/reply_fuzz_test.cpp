// CIM-XML replies a host could send, mutated, through the reply reader and
// the readers of each operation's answer (fixed seed). The replies start as
// the stand-in writes them for a fibre-channel host, then lose their tail,
// flip bits, lose or repeat elements and attributes, take numbers, types,
// dates and text no host should send, nest deep and declare or use
// entities. Every reply either reads or fails with a CIMException, never
// another exception, a read past a buffer or a leak; what reads is turned
// back into text as a wrapper would.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ReplyXml.h"
#include "ServerXml.h"
#include "cimclient/Cim.h"
#include "cimsim/Fixtures.h"
#include "testsupport/Damage.h"

namespace {

using namespace kvtcim;

// One value per reader function that readAs can call. readAs switches over these without a
// default, so a new value also needs its own case there or the reply is parsed and nothing is read
// from it.
enum class Reader { NamedInstances, InstanceNames, Instance, ObjectsWithPath, InstanceName, Method };

// A whole reply document with the reader that fits it and the method name it is looked up under.
// Mutation changes a copy of the body only, so a damaged body is still read with the reader and
// name of its seed. The name points at a string literal and is not owned.
struct Seed {
  Reader reader;
  const char* method;
  std::string body;
};

// Only the method and the intrinsic flag are set in the request; the rest keeps its defaults.
// StartJob is the one seed with the flag off, and it is read through methodResponse where the
// others use returnValue.
std::string replyOf(const char* method, bool intrinsic, const std::string& content) {
  cimsim::CimRequest req;
  req.method = method;
  req.intrinsic = intrinsic;
  return cimsim::replyDocument(req, content);
}

std::vector<Seed> seedReplies() {
  const cimsim::Store store = cimsim::Store::fromJson(cimsim::baseFixture(cimsim::BaseHost::Fc, "u", "p"));
  std::string named, names, objects, one, oneName;
  size_t taken = 0;
  for (const cimsim::Instance& i : store.instances) {
    // The counter is tested before it goes up, so instances 0 to 5 are taken and the loop stops at
    // the seventh, which keeps the seeds small. The first instance also fills the single-instance
    // seeds.
    if (taken++ == 6) break;
    named += cimsim::namedInstanceXml(store, i);
    names += cimsim::instanceNameXml(store.pathOf(i));
    objects += cimsim::objectWithPathXml(store, "cimhost", i);
    if (one.empty()) {
      one = cimsim::instanceXml(store, i);
      oneName = cimsim::instanceNameXml(store.pathOf(i));
    }
  }
  // Every kind of value, a reference key and a reference array.
  const std::string ref =
      "<VALUE.REFERENCE><LOCALINSTANCEPATH><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"korvat\"/>"
      "</LOCALNAMESPACEPATH><INSTANCENAME CLASSNAME=\"KVT_Job\"><KEYBINDING NAME=\"Id\"><KEYVALUE VALUETYPE=\"numeric\">"
      "7</KEYVALUE></KEYBINDING><KEYBINDING NAME=\"Up\"><VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"KVT_Port\">"
      "<KEYBINDING NAME=\"On\"><KEYVALUE VALUETYPE=\"boolean\">TRUE</KEYVALUE></KEYBINDING></INSTANCENAME>"
      "</VALUE.REFERENCE></KEYBINDING></INSTANCENAME></LOCALINSTANCEPATH></VALUE.REFERENCE>";
  // Values at the edge of their type sit beside plain ones: -128 for sint8, 18446744073709551615
  // for uint64, 255 for uint8, and a sint64 that needs more than 32 bits. The array E and the
  // property N have a type but no value, so the null paths are read as well.
  const std::string typed =
      "<INSTANCE CLASSNAME=\"KVT_Values\"><QUALIFIER NAME=\"Q\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER>"
      "<PROPERTY NAME=\"B\" TYPE=\"boolean\"><VALUE>false</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"S8\" TYPE=\"sint8\"><VALUE>-128</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"U16\" TYPE=\"uint16\"><VALUE>0x1F</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"U64\" TYPE=\"uint64\" CLASSORIGIN=\"KVT_Base\" PROPAGATED=\"true\"><VALUE>18446744073709551615"
      "</VALUE></PROPERTY><PROPERTY NAME=\"S64\" TYPE=\"sint64\"><VALUE>-9000000000</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"R32\" TYPE=\"real32\"><VALUE>0.5</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"R64\" TYPE=\"real64\"><VALUE>-2.5e3</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"C\" TYPE=\"char16\"><VALUE>&#252;</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"T\" TYPE=\"string\"><VALUE>a&lt;b &amp; &quot;c&quot; \xC3\xBC</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"D\" TYPE=\"datetime\"><VALUE>20261219101500.000000+060</VALUE></PROPERTY>"
      "<PROPERTY NAME=\"I\" TYPE=\"datetime\"><VALUE>00000001020304.000000:000</VALUE></PROPERTY>"
      "<PROPERTY.ARRAY NAME=\"A\" TYPE=\"uint8\" ARRAYSIZE=\"3\"><VALUE.ARRAY><VALUE>1</VALUE><VALUE>2</VALUE>"
      "<VALUE>255</VALUE></VALUE.ARRAY></PROPERTY.ARRAY><PROPERTY.ARRAY NAME=\"E\" TYPE=\"string\"/>"
      "<PROPERTY.REFERENCE NAME=\"J\" REFERENCECLASS=\"KVT_Job\">" + ref + "</PROPERTY.REFERENCE>"
      "<PROPERTY NAME=\"N\" TYPE=\"uint32\"/></INSTANCE>";
  // Jobs and Text leave PARAMTYPE out while Job and Codes have it, so the result reader meets out
  // parameters both with and without a declared type.
  const std::string method =
      "<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>4096</VALUE></RETURNVALUE><PARAMVALUE NAME=\"Job\" "
      "PARAMTYPE=\"reference\">" + ref + "</PARAMVALUE><PARAMVALUE NAME=\"Jobs\"><VALUE.REFARRAY>" + ref + ref +
      "</VALUE.REFARRAY></PARAMVALUE><PARAMVALUE NAME=\"Codes\" PARAMTYPE=\"uint16\"><VALUE.ARRAY><VALUE>1</VALUE>"
      "<VALUE>2</VALUE></VALUE.ARRAY></PARAMVALUE><PARAMVALUE NAME=\"Text\"><VALUE>x</VALUE></PARAMVALUE>";
  const std::string objectPath =
      "<VALUE.OBJECTWITHPATH><INSTANCEPATH><NAMESPACEPATH><HOST>cimhost</HOST><LOCALNAMESPACEPATH><NAMESPACE "
      "NAME=\"root\"/></LOCALNAMESPACEPATH></NAMESPACEPATH>" + oneName + "</INSTANCEPATH>" + typed +
      "</VALUE.OBJECTWITHPATH>";
  // The typed instance goes in twice, once bare for GetInstance and once under a full path with
  // host and namespace for Associators. The last seed carries error 6, which SeedRepliesRead
  // expects back as CIM_ERR_NOT_FOUND.
  return {
      {Reader::NamedInstances, "EnumerateInstances", replyOf("EnumerateInstances", true, "<IRETURNVALUE>" + named + "</IRETURNVALUE>")},
      {Reader::InstanceNames, "EnumerateInstanceNames",
       replyOf("EnumerateInstanceNames", true, "<IRETURNVALUE>" + names + "</IRETURNVALUE>")},
      {Reader::Instance, "GetInstance", replyOf("GetInstance", true, "<IRETURNVALUE>" + one + "</IRETURNVALUE>")},
      {Reader::Instance, "GetInstance", replyOf("GetInstance", true, "<IRETURNVALUE>" + typed + "</IRETURNVALUE>")},
      {Reader::ObjectsWithPath, "Associators",
       replyOf("Associators", true, "<IRETURNVALUE>" + objects + objectPath + "</IRETURNVALUE>")},
      {Reader::InstanceName, "CreateInstance",
       replyOf("CreateInstance", true, "<IRETURNVALUE>" + oneName + "</IRETURNVALUE>")},
      {Reader::Method, "StartJob", replyOf("StartJob", false, method)},
      {Reader::Instance, "GetInstance", replyOf("GetInstance", true, cimsim::errorContent(6, "not found"))},
  };
}

// What a wrapper does with what it read: every value and path as text, and
// the paths parsed back from their text.
void useValue(const CIMValue& v) {
  (void)v.toString();
  // The step below takes one single path out of the value, so nulls and arrays, arrays of
  // references included, stop after being turned into text.
  if (v.isNull() || v.isArray()) return;
  if (v.getType() == CIMTYPE_REFERENCE) {
    CIMObjectPath p;
    v.get(p);
    try {
      (void)CIMObjectPath(p.toString()).toString();
    } catch (const Exception&) {
    }
  }
}

// The text is made outside the try, so an exception from toString goes on to the caller; only
// parsing the text back and comparing may fail quietly. The result of the comparison is dropped,
// so it is run but not checked.
void usePath(const CIMObjectPath& p) {
  const String text = p.toString();
  for (const CIMKeyBinding& k : p.getKeyBindings()) (void)k.getValue();
  try {
    (void)(CIMObjectPath(text) == p);
  } catch (const Exception&) {
  }
}

void useInstance(const CIMInstance& i) {
  usePath(i.getPath());
  for (Uint32 n = 0; n < i.getPropertyCount(); ++n) {
    const CIMProperty& p = i.getProperty(n);
    (void)p.getName().getString();
    useValue(p.getValue());
  }
}

// The body comes apart from the seed so that a mutated text can be read as the seed's kind.
// Parsing, finding the answer, reading it and using what was read all happen inside this call, so
// an exception from any of these steps reaches outcome.
void readAs(const Seed& seed, const std::string& body, uint32_t depthLimit) {
  ReplyXml reply(body, depthLimit);
  switch (seed.reader) {
    case Reader::NamedInstances:
      for (const CIMInstance& i : readNamedInstances(reply.returnValue(seed.method))) useInstance(i);
      break;
    case Reader::InstanceNames:
      for (const CIMObjectPath& p : readInstanceNames(reply.returnValue(seed.method))) usePath(p);
      break;
    case Reader::Instance: useInstance(readInstance(reply.returnValue(seed.method))); break;
    case Reader::ObjectsWithPath:
      for (const CIMObject& o : readObjectsWithPath(reply.returnValue(seed.method))) usePath(o.getPath());
      break;
    case Reader::InstanceName: usePath(readInstanceName(reply.returnValue(seed.method))); break;
    case Reader::Method: {
      Array<CIMParamValue> out;
      // The call fills out while the return value is being read, so it has to come before the loop
      // over the parameters.
      useValue(readMethodResult(reply.methodResponse(seed.method), out));
      for (const CIMParamValue& p : out) useValue(p.getValue());
      break;
    }
  }
}

// The answer of the reader: 0 when the reply read, else the exception's code.
int outcome(const Seed& seed, const std::string& body, uint32_t depthLimit) {
  // Only CIMException becomes a code. Other exception types pass through to the test, and that is
  // how MutatedRepliesReadOrFail notices them.
  try {
    readAs(seed, body, depthLimit);
    return 0;
  } catch (const CIMException& e) {
    return static_cast<int>(e.getCode());
  }
}

// One generator drives all the choices, so the seed and the order of calls fix the replies. Case i
// depends on the draws of the cases before it: to repeat it, run the sequence from the start.
class ReplyMutator {
 public:
  explicit ReplyMutator(uint32_t seed) : rng_(seed) {}

  std::string mutate(std::string s) {
    // One to three rounds, each working on the result of the one before: a draw of 5 gives 1 + 5 %
    // 3 = 3. A round that finds no fitting place leaves the text as it is, so a result can equal
    // its seed.
    for (uint32_t n = 1 + rng_() % 3; n; --n) s = once(std::move(s));
    return s;
  }

 private:
  // The pool must not be empty, since its size is the divisor. The result refers into the pool,
  // which has to outlive it; the pools in once are static for that reason as well as to be built
  // once.
  template <typename T>
  const T& pick(const std::vector<T>& pool) { return pool[rng_() % pool.size()]; }

  // The n-th place (of all) where 'what' starts, npos when none.
  size_t somewhere(const std::string& s, const std::string& what) {
    std::vector<size_t> places;
    // The search goes on one character after each hit, so overlapping places count too. The
    // generator is drawn from only when there is a place to choose.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) places.push_back(p);
    return places.empty() ? std::string::npos : places[rng_() % places.size()];
  }

  // The text between a '>' and the next '<', or an attribute's value.
  bool replaceText(std::string& s, const std::string& text) {
    size_t p = somewhere(s, rng_() % 2 ? ">" : "=\"");
    if (p == std::string::npos) return false;
    // The character at p tells which pattern was found. In NAME="Id" p moves from the equals sign
    // to the I, the character before it is then the quote, and the text up to the closing quote is
    // replaced. The new text goes in unescaped, so one that holds a quote or a bracket also
    // changes the markup.
    p += s[p] == '>' ? 1 : 2;
    size_t end = s.find_first_of(s[p - 1] == '>' ? "<" : "\"", p);
    if (end == std::string::npos) return false;
    s.replace(p, end - p, text);
    return true;
  }

  std::string once(std::string s) {
    // Many of the numbers lie just outside a type: 4294967296 is one past uint32,
    // 18446744073709551616 one past uint64, and -9223372036854775809 one below sint64. One of the
    // dates has a month 13. The two long strings try sizes no ordinary name or value has.
    static const std::vector<std::string> kTexts = {
        "", " ", "-1", "-0", "0x", "-0x", "0x1G", "+5", "4294967296", "18446744073709551616", "-9223372036854775809",
        "99999999999999999999999999", "1e999", "-1e-999", "nan", "inf", "0.5.5", "TRUE", "tRuE", "yes",
        "&#0;", "&#xD800;", "&#x110000;", "&#xFFFF;", "&#65;&#66;", "\xC3", "\xF4\x90\x80\x80", "\xED\xA0\x80",
        "\xFF\xFE", "\xF0\x9F\x98\x80", "20261219101500.000000+060", "20261319101500.000000+060",
        "2026121910150x.000000+060", "00000001020304.000000:000", "00000001020304.000000:00", "0000000102030.000000+000",
        "**************.******+000", "uint8", "sint64", "reference", "object", "instance", "string[]", "numeric",
        "boolean", "KVT_Job", "root//korvat", "/", "root/", "a\"b", "a.b=c", "a:b", "\"", ",", "=",
        "Job.Id=\"1\",Id=\"2\"", "Job.Up=R\"x\"", std::string(300, 'x'), std::string(70000, 'k')};
    // No piece may be empty, because the renaming case calls substr(1, 8), which throws when the
    // string is shorter than the start position. The zero byte is built with a count since a plain
    // literal would end before it.
    static const std::vector<std::string> kPieces = {
        "<!DOCTYPE CIM [<!ENTITY a \"x\">]>", "&a;", "&amp;", "&#x41;", "&#99999999999;", "<![CDATA[x]]>", "<!-- c -->",
        "<?pi x?>", "<VALUE>", "</VALUE>", "<VALUE.ARRAY>", "<VALUE.REFERENCE/>", "<VALUE.REFARRAY><VALUE/></VALUE.REFARRAY>",
        "<KEYBINDING NAME=\"k\"/>", "<KEYBINDING NAME=\"k\"><KEYVALUE VALUETYPE=\"x\">1</KEYVALUE></KEYBINDING>",
        "<INSTANCENAME/>", "<INSTANCE/>", "<PROPERTY/>", "<PROPERTY NAME=\"\"/>", "<ERROR CODE=\"0\"/>",
        "<ERROR CODE=\"4294967295\"/>", "<ERROR/>", "<NAMESPACE/>", "<LOCALNAMESPACEPATH/>", "<HOST/>", std::string(1, '\0'), "\xC0\x80"};
    // The nine draws weight the kinds of damage: three go to the shared mutateOnce, two to
    // replaced text and one to each other kind.
    switch (rng_() % 9) {
      case 0:
      case 1:
      case 2: kvttest::mutateOnce(s, rng_, kPieces, 256); break;
      case 3: {  // an element lost: from one of its start tags to the matching name's end tag
        size_t p = somewhere(s, "<");
        if (p == std::string::npos || p + 1 >= s.size() || s[p + 1] == '/' || s[p + 1] == '?') break;
        size_t nameEnd = s.find_first_of(" />", p + 1);
        if (nameEnd == std::string::npos) break;
        const std::string close = "</" + s.substr(p + 1, nameEnd - p - 1) + ">";
        // This is the first end tag of that name, not the balanced one. When an element holds
        // another of the same name, the cut ends at the inner end tag and leaves the outer one
        // without its start.
        size_t end = s.find(close, p);
        size_t selfEnd = s.find("/>", p);
        // Tells whether this very tag closes itself. In <HOST/> the slash is at 5 and the first
        // bracket at 6, so 5 < 7 holds and just the tag goes. In <A><B/> they are at 5 and 2, 5 <
        // 3 fails, and the end tag decides. Without the test, a self-closed element would take its
        // later siblings with it up to their end tag.
        if (selfEnd != std::string::npos && selfEnd < s.find('>', p) + 1) end = selfEnd, s.erase(p, end + 2 - p);
        else if (end != std::string::npos) s.erase(p, end + close.size() - p);
        break;
      }
      case 4: {  // an attribute lost
        size_t p = somewhere(s, "=\"");
        if (p == std::string::npos) break;
        size_t start = s.rfind(' ', p);
        size_t end = s.find('"', p + 2);
        // The cut starts at the blank before the name, so the tag stays well formed otherwise. In
        // a tag already damaged the nearest blank may lie further back, and everything from there
        // goes too.
        if (start != std::string::npos && end != std::string::npos) s.erase(start, end + 1 - start);
        break;
      }
      case 5:
      case 6: replaceText(s, pick(kTexts)); break;
      case 7: {  // deep nesting, inside the reply or in a reference
        // Gives 1 to 300 levels, against depth limits of 16 to 256 in the test. A reference level
        // adds three elements, a plain one adds one.
        const uint32_t depth = 1 + rng_() % 300;
        std::string open, close;
        const bool reference = rng_() % 2;
        for (uint32_t d = 0; d < depth; ++d) {
          open += reference ? "<VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"C\"><KEYBINDING NAME=\"K\">" : "<X>";
          close.insert(0, reference ? "</KEYBINDING></INSTANCENAME></VALUE.REFERENCE>" : "</X>");
        }
        size_t p = somewhere(s, "<VALUE.REFERENCE>");
        if (p == std::string::npos) p = somewhere(s, "<VALUE>");
        if (p == std::string::npos) break;
        s.insert(p, open);
        // Looks for the first end tag behind the inserted opening tags. Around <VALUE>1</VALUE>
        // the result is balanced; around a reference with elements inside, the closing tags land
        // after an inner end tag and the nesting is broken. With no end tag left, both searches
        // give npos and the opening tags stay unclosed.
        size_t end = s.find('>', s.find("</", p + open.size()));
        if (end != std::string::npos) s.insert(end + 1, close);
        break;
      }
      default: {  // a tag renamed
        size_t p = somewhere(s, "<");
        if (p != std::string::npos && p + 1 < s.size()) {
          size_t nameEnd = s.find_first_of(" />", p + 1);
          const std::string& piece = pick(kPieces);
          // Takes at most eight characters after the first, so <VALUE.REFERENCE/> gives the name
          // VALUE.RE, while the shorter <VALUE> brings its closing bracket along. On an end tag
          // the name found is empty, and the new one is inserted before the slash.
          if (nameEnd != std::string::npos) s.replace(p + 1, nameEnd - p - 1, piece.substr(1, 8));
        }
      }
    }
    return s;
  }

  std::mt19937 rng_;
};

// Shows that the undamaged seeds read at all. Otherwise the mutated cases could fail early in the
// same place and still pass.
TEST(CimReplyFuzz, SeedRepliesRead) {
  for (const Seed& seed : seedReplies()) {
    const bool error = seed.body.find("<ERROR") != std::string::npos;
    EXPECT_EQ(outcome(seed, seed.body, 64), error ? static_cast<int>(CIM_ERR_NOT_FOUND) : 0) << seed.method;
  }
}

TEST(CimReplyFuzz, MutatedRepliesReadOrFail) {
  const std::vector<Seed> seeds = seedReplies();
  // The damage has its own generator, apart from the one that picks the seed reply and the depth
  // limit, so extra draws in the mutator do not shift those picks.
  ReplyMutator mutator(2027);
  std::mt19937 rng(61);
  for (int i = 0; i < 2500; ++i) {
    const Seed& seed = seeds[rng() % seeds.size()];
    const std::string body = mutator.mutate(seed.body);
    // About three cases in four use 64; the others draw a second number for a limit from 16 to 16
    // + 240 = 256.
    const uint32_t depthLimit = rng() % 4 ? 64 : 16 + rng() % 241;
    try {
      // The code is dropped because a reply that reads and one refused with a CIMException are
      // equally good. ADD_FAILURE does not end the test, so the remaining cases still run after a
      // bad one.
      outcome(seed, body, depthLimit);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "case " << i << ": " << e.what();
    } catch (...) {
      ADD_FAILURE() << "case " << i << ": an exception other than CIMException";
    }
  }
}

}  // namespace
