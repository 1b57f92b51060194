// Failures of the transport and of replies, one table: each case is the
// exception class (and CIM status) a caller gets, against the stand-in.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "CimTestSupport.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"

using namespace kvtcim;
using namespace cimtest;

namespace {

// The order is tied to the table in outcomeName, which is indexed by the enumerator's number.
enum class Outcome { Ok, InvalidLocator, CannotConnect, Timeout, Ssl, Cim, NotConnected, AlreadyConnected, NoSocket, Other };

// Gives failures a readable class name instead of a number. A new enumerator needs its text at the
// same position, or later names shift and the last index runs past the array.
const char* outcomeName(Outcome o) {
  static const char* names[] = {"no exception",          "InvalidLocatorException", "CannotConnectException",
                                "ConnectionTimeoutException", "SSLException",    "CIMException",
                                "NotConnectedException", "AlreadyConnectedException", "CannotCreateSocketException",
                                "another Exception class"};
  return names[static_cast<int>(o)];
}

// The defaults describe a call that threw nothing; code differs from CIM_ERR_SUCCESS only when a
// CIMException was caught.
struct Result {
  Outcome outcome = Outcome::Ok;
  CIMStatusCode code = CIM_ERR_SUCCESS;
  std::string message;
};

// Runs a call and turns the exception it throws into data that a table can compare. Handlers are
// tried in the order written, so the general Exception must stay last or it would take the
// specific classes too. Something not derived from Exception is not caught here and reaches the
// test framework.
template <typename F>
Result outcomeOf(F&& f) {
  Result r;
  try {
    f();
  } catch (const InvalidLocatorException& e) {
    r = {Outcome::InvalidLocator, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const CannotConnectException& e) {
    r = {Outcome::CannotConnect, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const ConnectionTimeoutException& e) {
    r = {Outcome::Timeout, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const SSLException& e) {
    r = {Outcome::Ssl, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const CIMException& e) {
    // The one class here whose status code is kept, which lets rows tell a denied login from a
    // failed reply.
    r = {Outcome::Cim, e.getCode(), text(e.getMessage())};
  } catch (const NotConnectedException& e) {
    r = {Outcome::NotConnected, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const AlreadyConnectedException& e) {
    r = {Outcome::AlreadyConnected, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const CannotCreateSocketException& e) {
    r = {Outcome::NoSocket, CIM_ERR_SUCCESS, text(e.getMessage())};
  } catch (const Exception& e) {
    r = {Outcome::Other, CIM_ERR_SUCCESS, text(e.getMessage())};
  }
  return r;
}

// The default operation is the one that enumerate() sends, so a test need only name the kind of
// fault.
cimsim::Fault fault(const char* kind, const char* operation = "EnumerateInstances") {
  cimsim::Fault f;
  f.kind = kind;
  f.operation = operation;
  return f;
}

// Gives each test its own host, set up with the user and password that connect() sends by default.
class CimFailures : public ::testing::Test {
 protected:
  CimFailures() : host_(cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword), "127.0.0.1", true) {}

  // Connects a fresh client on each call, so no connection or error state passes from one row to
  // the next. Connecting happens inside the guarded call, so its failures land in the Result as
  // well.
  Result enumerate(bool https = false, const std::string& password = kPassword) {
    return outcomeOf([&] {
      CIMClient client;
      connect(client, host_, https, password);
      client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity");
    });
  }

  // Declared before the host, so the host's server (and a worker still
  // stalled on the fake clock) is stopped and joined before the clock goes.
  plat::FakeClock fake_;
  // Empty until a test asks for the fake clock. Members are destroyed in reverse order: the host
  // first, then this scope, then the clock it refers to.
  std::optional<plat::ScopedClock> onFakeClock_;
  cimsim::TestHost host_;
};

// Walks one table over a single shared host; a row that changes the host or the process must undo
// it before it returns.
TEST_F(CimFailures, TransportAndReplyFailures) {
  // A file a reply's external entity names, and a pipe whose opening for
  // reading would block the parser for good.
  std::string secretFile = plat::rootPath("entity-target.txt").string();
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // reply can name it.
  std::ofstream(secretFile) << "KVT-ENTITY-CONTENT";
  std::string pipe = plat::rootPath("entity-pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The entities multiply: a is 10 characters, b is 8 times that, 80, and c is 8 times b, 640.
  // That is tiny against the reply limit, so the expected failure does not rest on the reply's
  // size.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE CIM [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><CIM>&c;</CIM>";
  // CIM, MESSAGE and SIMPLERSP are three levels and the 80 nested elements bring it to 83, past
  // the depth limit of 64. The XML is well formed, so depth is what sets it apart.
  std::string deep = "<?xml version=\"1.0\"?><CIM><MESSAGE ID=\"1\"><SIMPLERSP>";
  for (int i = 0; i < 80; ++i) deep += "<X>";
  for (int i = 0; i < 80; ++i) deep += "</X>";
  deep += "</SIMPLERSP></MESSAGE></CIM>";
  cimsim::Fault entityFile = fault("entity");
  entityFile.entityFile = secretFile;
  cimsim::Fault entityPipe = fault("entity");
  entityPipe.entityFile = pipe;
  cimsim::Fault error5 = fault("cimError");
  error5.code = 5;
  cimsim::Fault laughsReply = fault("reply");
  laughsReply.body = laughs;
  cimsim::Fault deepReply = fault("reply");
  deepReply.body = deep;
  // Well-formed markup whose root is not CIM, so parsing alone cannot reject it.
  cimsim::Fault notCim = fault("reply");
  notCim.body = "<html><body>hello</body></html>";

  struct Row {
    const char* what;
    std::vector<cimsim::Fault> faults;
    // Runs only once the loop has installed the row's faults; building the table calls nothing.
    std::function<Result()> run;
    Outcome outcome;
    CIMStatusCode code;
  };
  const std::vector<Row> rows = {
      {"a good request", {}, [&] { return enumerate(); }, Outcome::Ok, CIM_ERR_SUCCESS},
      {"refused", {}, [&] {
         // The host is shared with later rows, so refusing is switched off again below. outcomeOf
         // catches the expected exception, which lets execution get that far.
         host_.server.setRefusing(true);
         Result r = outcomeOf([&] {
           CIMClient c;
           c.connect("127.0.0.1", host_.httpPort, kUser, kPassword);
         });
         host_.server.setRefusing(false);
         return r;
       }, Outcome::CannotConnect, CIM_ERR_SUCCESS},
      {"open bracket", {}, [&] { return outcomeOf([&] { CIMClient c; c.connect("[::1", 5988, kUser, kPassword); }); },
       Outcome::InvalidLocator, CIM_ERR_SUCCESS},
      {"user info in the host", {}, [&] {
         return outcomeOf([&] { CIMClient c; c.connect("evil@127.0.0.1", host_.httpPort, kUser, kPassword); });
       }, Outcome::InvalidLocator, CIM_ERR_SUCCESS},
      {"unresolvable name", {}, [&] {
         return outcomeOf([&] { CIMClient c; c.connect("no-such-host.invalid", 5988, kUser, kPassword); });
       }, Outcome::InvalidLocator, CIM_ERR_SUCCESS},
      {"no descriptor left for a socket", {}, [&] {
         rlimit old{};
         ::getrlimit(RLIMIT_NOFILE, &old);
         rlimit low = old;
         // Lowers only the soft limit, which can be raised back to its old value afterwards. The
         // smaller of the two figures is taken so the limit never goes up, and 512 keeps the
         // number of files to open small.
         low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
         ::setrlimit(RLIMIT_NOFILE, &low);
         std::vector<int> held;
         // Opens until the call fails, which leaves the process without a free descriptor for the
         // client's socket.
         for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
         // The exception is looked at only once descriptors are free again:
         // the sanitizers' own checks of it need one.
         std::exception_ptr failure;
         try {
           CIMClient c;
           c.connect("127.0.0.1", host_.httpPort, kUser, kPassword);
         } catch (...) {
           failure = std::current_exception();
         }
         for (int fd : held) ::close(fd);
         ::setrlimit(RLIMIT_NOFILE, &old);
         // Rethrows the kept exception so that outcomeOf can classify it; if connect threw
         // nothing, the pointer is null and the outcome is Ok, which fails the row.
         return outcomeOf([&] {
           if (failure) std::rethrow_exception(failure);
         });
       }, Outcome::NoSocket, CIM_ERR_SUCCESS},
      {"port 0", {}, [&] { return outcomeOf([&] { CIMClient c; c.connect("127.0.0.1", 0, kUser, kPassword); }); },
       Outcome::InvalidLocator, CIM_ERR_SUCCESS},
      {"certificate of another CA", {}, [&] {
         // The client trusts only this unrelated CA, while the host's certificate comes from
         // host_.ca. No request follows, so the failure has to come out of connect itself.
         cimsim::TestCa other("another CA");
         std::string otherFile = plat::rootPath("other-ca.pem").string();
         other.writeCert(otherFile);
         return outcomeOf([&] {
           CIMClient c;
           c.connect("127.0.0.1", host_.httpsPort, SSLContext(str(otherFile)), kUser, kPassword);
         });
       }, Outcome::Ssl, CIM_ERR_SUCCESS},
      {"certificate for another name", {}, [&] {
         // The certificate comes from the CA the client trusts but is issued for other-host, while
         // the client connects to 127.0.0.1. Trust in the issuer is therefore not enough and the
         // name has to be checked.
         cimsim::Server other(cimsim::Store::fromJson(cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword)));
         uint16_t port = other.listenHttps(host_.ca.issue({}, {"other-host"}));
         return outcomeOf([&] {
           CIMClient c;
           c.connect("127.0.0.1", port, SSLContext(str(host_.caFile)), kUser, kPassword);
         });
       }, Outcome::Ssl, CIM_ERR_SUCCESS},
      {"plain HTTP to the HTTPS port", {}, [&] {
         // Connecting in plain HTTP does no handshake, so the mismatch appears only with the
         // request. The time-out of 2000 ms bounds the wait, and running into it would give
         // Timeout, not the CIMException expected.
         return outcomeOf([&] {
           CIMClient c;
           c.setTimeout(2000);
           c.connect("127.0.0.1", host_.httpsPort, kUser, kPassword);
           c.enumerateInstances("root/korvat", "CIM_SoftwareIdentity");
         });
       }, Outcome::Cim, CIM_ERR_FAILED},
      {"wrong password", {}, [&] { return enumerate(false, "wrong"); }, Outcome::Cim, CIM_ERR_ACCESS_DENIED},
      {"wrong password over HTTPS", {}, [&] { return enumerate(true, "wrong"); }, Outcome::Cim, CIM_ERR_ACCESS_DENIED},
      {"HTTP 401 knob", {fault("http401")}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_ACCESS_DENIED},
      {"ERROR CODE 5", {error5}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_INVALID_CLASS},
      {"malformed XML", {fault("malformed")}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_FAILED},
      {"no CIM in the reply", {notCim}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_FAILED},
      {"dropped connection", {fault("drop")}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_FAILED},
      {"external entity naming a file", {entityFile}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_FAILED},
      {"external entity naming a pipe", {entityPipe}, [&] { return enumerate(true); }, Outcome::Cim, CIM_ERR_FAILED},
      {"nested entities", {laughsReply}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_FAILED},
      {"nesting deeper than the limit", {deepReply}, [&] { return enumerate(); }, Outcome::Cim, CIM_ERR_FAILED},
      {"not connected", {}, [&] {
         return outcomeOf([&] { CIMClient c; c.enumerateInstanceNames("root/korvat", "CIM_SoftwareIdentity"); });
       }, Outcome::NotConnected, CIM_ERR_SUCCESS},
      {"connected twice", {}, [&] {
         // The same client object connects twice, to the same address; the second call must throw
         // rather than replace the connection.
         return outcomeOf([&] {
           CIMClient c;
           c.connect("127.0.0.1", host_.httpPort, kUser, kPassword);
           c.connect("127.0.0.1", host_.httpPort, kUser, kPassword);
         });
       }, Outcome::AlreadyConnected, CIM_ERR_SUCCESS},
  };
  for (const Row& row : rows) {
    // Drops what the previous row left behind, used or not, before this row's faults go in.
    host_.server.clearFaults();
    for (const cimsim::Fault& f : row.faults) host_.server.addFault(f);
    Result r = row.run();
    // Compares the names rather than the enumerators so that a failure prints the exception class.
    EXPECT_STREQ(outcomeName(r.outcome), outcomeName(row.outcome)) << row.what << ": " << r.message;
    EXPECT_EQ(r.code, row.code) << row.what << ": " << r.message;
    // Checked on every row: the text of the target file must not surface in a message, whatever
    // the outcome.
    EXPECT_EQ(r.message.find("KVT-ENTITY-CONTENT"), std::string::npos) << row.what;
  }
}

// Uses the fake clock to measure a time-out, then shows that the same client can go on without a
// new call to connect.
TEST_F(CimFailures, StalledReplyTimesOutOnTheClientsTimeOut) {
  onFakeClock_.emplace(fake_);
  cimsim::Fault stall = fault("delay");
  // Twice the client's time-out of 1000 ms, so the client gives up before the host answers.
  stall.ms = 2000;
  host_.server.addFault(stall);
  CIMClient client;
  client.setTimeout(1000);
  EXPECT_EQ(client.getTimeout(), 1000u);
  connect(client, host_, false);
  // Taken after connecting, so the measured time covers the request alone.
  uint64_t start = fake_.tickMs();
  Result r = outcomeOf([&] { client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity"); });
  uint64_t took = fake_.tickMs() - start;
  EXPECT_EQ(r.outcome, Outcome::Timeout) << r.message;
  // Not earlier than the time-out set, and at most 100 ms later.
  EXPECT_GE(took, 1000u);
  EXPECT_LE(took, 1100u);
  // A time-out closes the connection; the next request opens a new one.
  host_.server.clearFaults();
  EXPECT_EQ(outcomeOf([&] { client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity"); }).outcome, Outcome::Ok);
  // One connection from connect and one opened by the request after the time-out; a count of 1
  // would mean the stalled connection was used again.
  EXPECT_EQ(host_.server.connections(), 2u);
}

TEST_F(CimFailures, TimeOutsAreKeptExactly) {
  CIMClient client;
  EXPECT_EQ(client.getTimeout(), CIMClient::kDefaultTimeoutMs);
  // 1 and 999 are not whole seconds, so rounding to seconds would show, and 100000000 ms is more
  // than 27 hours, so a cap at a day would show too.
  for (Uint32 ms : {1u, 999u, 10000u, 100000000u}) {
    client.setTimeout(ms);
    EXPECT_EQ(client.getTimeout(), ms);
  }
}

// Covers both sides of the setting: a value in range limits a reply, and one out of range is
// ignored.
TEST_F(CimFailures, ReplyLimitSetting) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, kClientSettingsKey, "ReplyLimitBytes", 64 * 1024), 0u);
  // 3000 identities: a reply well past 64 KiB.
  nlohmann::json fixture = cimsim::baseFixture(cimsim::BaseHost::Bare, kUser, kPassword);
  for (int i = 0; i < 3000; ++i)
    fixture["instances"].push_back({{"class", "REDIVU_SoftwareIdentity"},
                                    {"properties", {{"InstanceID", "REDIVU:Item" + std::to_string(i)}}}});
  // A second host with the enlarged data; the one from the test class is not contacted here.
  cimsim::TestHost big(fixture);
  Result r = outcomeOf([&] {
    CIMClient client;
    connect(client, big, false);
    client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity");
  });
  EXPECT_EQ(r.outcome, Outcome::Cim);
  EXPECT_EQ(r.code, CIM_ERR_FAILED);
  // The message is compared too, because status and class alone are the same for a malformed
  // reply.
  EXPECT_EQ(r.message, "reply larger than the limit");
  // Out of range: the default again.
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, kClientSettingsKey, "ReplyLimitBytes", 1), 0u);
  // A setting of 1 gives the full 64 MiB, 67108864 bytes, instead of being raised to some lowest
  // allowed value.
  EXPECT_EQ(readClientSettings().replyLimitBytes, 64ull * 1024 * 1024);
}

}  // namespace

namespace {

// The reply to an EnumerateInstances of CIM_SoftwareIdentity around 'inner'
// (what stands inside IMETHODRESPONSE), with 'prolog' ahead of the root.
std::string enumerateReply(const std::string& inner, const std::string& prolog = "") {
  // The prolog goes after the XML declaration because a declaration must be the very first thing
  // in a document, and a DOCTYPE must come before the root.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + prolog +
         "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLERSP>"
         "<IMETHODRESPONSE NAME=\"EnumerateInstances\">" +
         inner + "</IMETHODRESPONSE></SIMPLERSP></MESSAGE></CIM>";
}

// One identity whose INSTANCE holds 'properties'.
std::string identities(const std::string& properties, const std::string& className = "REDIVU_SoftwareIdentity") {
  // className goes into INSTANCE alone while the path keeps its fixed class, so an empty className
  // breaks just the one element.
  return "<IRETURNVALUE><VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"REDIVU_SoftwareIdentity\">"
         "<KEYBINDING NAME=\"InstanceID\"><KEYVALUE VALUETYPE=\"string\">REDIVU:1</KEYVALUE></KEYBINDING>"
         "</INSTANCENAME><INSTANCE CLASSNAME=\"" +
         className + "\">" + properties + "</INSTANCE></VALUE.NAMEDINSTANCE></IRETURNVALUE>";
}

std::string property(const char* name, const char* type, const char* value) {
  // Nothing is escaped: the value goes in as markup, which is how tests pass entities such as
  // "&leak;" to the client's parser.
  return std::string("<PROPERTY NAME=\"") + name + "\" TYPE=\"" + type + "\"><VALUE>" + value + "</VALUE></PROPERTY>";
}

// Whatever a server's reply breaks, the caller gets CIMException 1: never
// another exception class, never a success, never a local file's bytes.
TEST_F(CimFailures, UnreadableRepliesAreCimErrorOne) {
  std::string secretFile = plat::rootPath("dtd-target.txt").string();
  std::ofstream(secretFile) << "KVT-ENTITY-CONTENT";
  std::string dtdFile = plat::rootPath("reply.dtd").string();
  // The leak takes two steps: the reply names this DTD, and the DTD defines the entity leak as the
  // content of the other file. A parser that loads neither cannot show the text.
  std::ofstream(dtdFile) << "<!ENTITY leak SYSTEM \"file://" << secretFile << "\">\n";
  const std::string leakInValue = identities(property("Leak", "string", "&leak;"));

  // Two routes to the same DTD: here as the external subset of the DOCTYPE, below through a
  // parameter entity expanded inside the internal subset.
  const std::string fromFile = "<!DOCTYPE CIM SYSTEM \"file://" + dtdFile + "\">\n";
  const std::string parameterEntity =
      "<!DOCTYPE CIM [<!ENTITY % dtd SYSTEM \"file://" + dtdFile + "\"> %dtd;]>\n";

  struct Row {
    const char* what;
    std::string body;
  };
  // No row states an outcome because all share one. The numeric rows lie one step outside their
  // type: 256 against a highest uint8 of 255, -129 against a lowest sint8 of -128, and
  // 18446744073709551616, which is 2 to the 64th. "Name" and "NAME" count as one property because
  // CIM names ignore case.
  const std::vector<Row> rows = {
      {"a property twice", enumerateReply(identities(property("Name", "string", "a") + property("NAME", "string", "b")))},
      {"a property without a name", enumerateReply(identities(property("", "string", "a")))},
      {"an instance without a class name", enumerateReply(identities(property("Name", "string", "a"), ""))},
      {"ERROR with code 0", enumerateReply("<ERROR CODE=\"0\" DESCRIPTION=\"all is well\"/>")},
      {"ERROR without a code", enumerateReply("<ERROR DESCRIPTION=\"no code\"/>")},
      {"ERROR with a negative code", enumerateReply("<ERROR CODE=\"-5\"/>")},
      {"a reply to another operation",
       "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\"><MESSAGE ID=\"1\"><SIMPLERSP>"
       "<IMETHODRESPONSE NAME=\"GetInstance\"><IRETURNVALUE/></IMETHODRESPONSE></SIMPLERSP></MESSAGE></CIM>"},
      {"an external DTD naming a file's entity", enumerateReply(leakInValue, fromFile)},
      {"a parameter entity naming that DTD", enumerateReply(leakInValue, parameterEntity)},
      {"an entity in an attribute",
       enumerateReply("<IRETURNVALUE><VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"&leak;\"/>"
                      "<INSTANCE CLASSNAME=\"&leak;\"/></VALUE.NAMEDINSTANCE></IRETURNVALUE>",
                      fromFile)},
      {"uint8 of 256", enumerateReply(identities(property("Small", "uint8", "256")))},
      {"sint8 of -129", enumerateReply(identities(property("Small", "sint8", "-129")))},
      {"uint32 of -1", enumerateReply(identities(property("Word", "uint32", "-1")))},
      {"uint64 past 64 bits", enumerateReply(identities(property("Large", "uint64", "18446744073709551616")))},
      {"boolean yes", enumerateReply(identities(property("Flag", "boolean", "yes")))},
      {"char16 of two letters", enumerateReply(identities(property("Letter", "char16", "ab")))},
      {"a type of no one's", enumerateReply(identities(property("Odd", "uint128", "1")))},
      {"an array in a scalar property",
       enumerateReply(identities(
           "<PROPERTY NAME=\"Odd\" TYPE=\"uint8\"><VALUE.ARRAY><VALUE>1</VALUE></VALUE.ARRAY></PROPERTY>"))},
  };
  for (const Row& row : rows) {
    host_.server.clearFaults();
    cimsim::Fault f = fault("reply");
    f.body = row.body;
    host_.server.addFault(f);
    Result r = enumerate();
    // Ok would fail here too, so a client that skipped the bad part and returned the rest does not
    // pass.
    EXPECT_STREQ(outcomeName(r.outcome), outcomeName(Outcome::Cim)) << row.what << ": " << r.message;
    EXPECT_EQ(r.code, CIM_ERR_FAILED) << row.what << ": " << r.message;
    EXPECT_EQ(r.message.find("KVT-ENTITY-CONTENT"), std::string::npos) << row.what;
  }
}

// A reply's markup reads as the characters it spells: predefined entities
// and character references in values and attributes, CDATA sections and
// comments inside a value. The depth limit (64) counts the character data
// inside an element as one level deeper than the element.
TEST_F(CimFailures, RepliesReadAsTheCharactersTheySpell) {
  // Mixes the spellings on purpose: &#38; is an ampersand and &#x41; is A. In Split the comment
  // vanishes, the CDATA text stays literal and the space after it is kept, giving "x<y&z> ".
  const std::string escaped = identities(
      property("Plain", "string", "a &amp; b &lt;c&gt; &#38;&#x41;&quot;") +
      "<PROPERTY NAME=\"Split\" TYPE=\"string\" CLASSORIGIN=\"A&amp;B&#38;&lt;&#x43;\">"
      "<VALUE>x<!-- a note --><![CDATA[<y&z>]]> </VALUE></PROPERTY>");
  // Puts the extra elements inside a QUALIFIER, and an ordinary property after it. A reply at the
  // allowed depth therefore stays a valid instance.
  auto nested = [](int levels, const char* text) {
    std::string q = "<QUALIFIER NAME=\"Deep\" TYPE=\"string\">";
    for (int i = 0; i < levels; ++i) q += "<X>";
    q += text;
    for (int i = 0; i < levels; ++i) q += "</X>";
    return identities(q + "</QUALIFIER>" + property("Name", "string", "deep"));
  };
  // Serves one reply to a new client. out is assigned only on success, so after a failure it still
  // holds the instances of the previous read.
  auto read = [&](const std::string& inner, Array<CIMInstance>& out) {
    host_.server.clearFaults();
    cimsim::Fault f = fault("reply");
    f.body = enumerateReply(inner);
    host_.server.addFault(f);
    return outcomeOf([&] {
      CIMClient client;
      connect(client, host_, false, kPassword);
      out = client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity");
    });
  };
  Array<CIMInstance> got;
  ASSERT_EQ(read(escaped, got).outcome, Outcome::Ok);
  ASSERT_EQ(got.size(), 1u);
  // Looks at got when it is called, so its checks must come before the next read replaces the
  // instances. The property has to exist, as the index found is used unchecked.
  auto value = [&](const char* name) { return text(got[0].getProperty(got[0].findProperty(name)).getValue().toString()); };
  EXPECT_EQ(value("Plain"), "a & b <c> &A\"");
  EXPECT_EQ(value("Split"), "x<y&z> ");
  EXPECT_EQ(text(got[0].getProperty(got[0].findProperty("Split")).getClassOrigin().getString()), "A&B&<C");
  // INSTANCE is at depth 7, its QUALIFIER at 8.
  EXPECT_EQ(read(nested(55, "t"), got).outcome, Outcome::Ok);   // text at 64
  // With the QUALIFIER at 8, 56 elements reach 8 + 56 = 64 and pass when empty. One character
  // inside the innermost would count as 65, while 55 elements end at 63 and leave room for text.
  EXPECT_EQ(read(nested(56, ""), got).outcome, Outcome::Ok);    // elements to 64
  Result deeper = read(nested(56, "t"), got);                   // text at 65
  EXPECT_EQ(deeper.outcome, Outcome::Cim);
  EXPECT_EQ(deeper.code, CIM_ERR_FAILED);
}

}  // namespace

namespace {

// The CaBundle setting is trusted besides the platform's CAs by a default
// SSLContext, named by a Windows path or a host path; without it, or when
// it names no file, the stand-in's certificate is refused.
TEST_F(CimFailures, CaBundleSettingAddsTrust) {
  // copy_file does not create missing directories, so the target directory has to be there first.
  std::filesystem::create_directories(plat::hostPath("C:\\certs"));
  std::filesystem::copy_file(host_.caFile, plat::hostPath("C:\\certs\\cim-ca.pem"));
  struct Row {
    const char* what;
    std::optional<std::string> setting;
    Outcome outcome;
  };
  // The two Ok rows name copies of the same CA certificate, so they differ only in how the path is
  // written.
  const std::vector<Row> rows = {
      {"no setting", std::nullopt, Outcome::Ssl},
      {"the host path of the CA", host_.caFile, Outcome::Ok},
      {"a Windows path of the CA", "C:\\certs\\cim-ca.pem", Outcome::Ok},
      {"a file that is not there", "C:\\certs\\none.pem", Outcome::Ssl},
  };
  for (const Row& row : rows) {
    // Writes or deletes the setting before the SSLContext below is made, since a default context
    // takes its extra CA from it.
    if (row.setting)
      ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, kClientSettingsKey, "CaBundle", *row.setting), 0u);
    else
      plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(kClientSettingsKey, "CaBundle").commit();
    Result r = outcomeOf([&] {
      CIMClient client;
      client.connect("127.0.0.1", host_.httpsPort, SSLContext(), kUser, kPassword);
      client.enumerateInstances("root/korvat", "CIM_SoftwareIdentity");
    });
    EXPECT_STREQ(outcomeName(r.outcome), outcomeName(row.outcome)) << row.what << ": " << r.message;
  }
}

}  // namespace
