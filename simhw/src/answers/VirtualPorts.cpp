// The drivers' NPIV requests: create, delete, list, attributes, link
// information, resources, statistics and the index of a local port. The
// virtual ports live in the board state (FabricState.h). The attribute
// block's tail sits where the driver's generation puts it: drivers before
// 7.2.21 (three-part versions) use the old layout.
#include <algorithm>
#include <cstring>
#include <string>

#include "../FabricState.h"
#include "../Requests.h"

namespace simhw {

namespace {

using namespace fabric;

// Creates, deletes and reports the virtual ports of a simulated Fibre Channel port. Handlers read
// the NPIV settings, the physical port's state and a local list of virtual ports; create and
// remove change that list and must save it, while the others only report from it. Create and the
// attribute query share putAttributes, which picks field offsets by driver version. Requests and
// answers use the same buffer, so input has to be copied out before an answer overwrites it.
constexpr uint32_t NPIV_APP_CREATE = 0x80000311;
constexpr uint32_t NPIV_DELETE = 0x80000312;
constexpr uint32_t NPIV_QUERY = 0x80000314;
constexpr uint32_t NPIV_PORTATTRIB = 0x80000315;
constexpr uint32_t NPIV_GETLIST = 0x80000316;
constexpr uint32_t NPIV_RESOURCE = 0x80000317;
constexpr uint32_t NPIV_SETUPSTATS = 0x80000318;
constexpr uint32_t NPIV_GETSTATS = 0x80000319;
constexpr uint32_t NPIV_GETVPIID = 0x8000031B;

constexpr uint32_t RC_OK = 0;
constexpr uint32_t RC_CHECK_FAILED = 1;  // the checklist tells which
constexpr uint32_t RC_NOT_SUPPORTED = 2;
constexpr uint32_t RC_NO_RESOURCES = 3;
constexpr uint32_t RC_ILLEGAL_WWPN = 5;
constexpr uint32_t RC_LINK_DOWN = 7;
// Shares the value 7 with RC_LINK_DOWN. The request tells them apart: only the list answers this
// one.
constexpr uint32_t RC_MORE_DATA = 7;
constexpr uint32_t RC_THIRD_PARTY = 15;
// Answered together with RC_OK when no port carries the requested name, so callers must look at
// the index and not just the return code.
constexpr uint32_t kUnknownIndex = 0xFFFFFF;

// Added to every attr offset: the WWPN at 4 sits at buffer byte 32. Handlers using the block need
// 28 + 344 = 372 bytes.
constexpr uint32_t kBlock = 28;  // the driver form of the attributes (344 bytes)
namespace attr {
constexpr uint32_t kVersion = 0;
constexpr uint32_t kWwpn = 4;
constexpr uint32_t kWwnn = 12;
constexpr uint32_t kName = 20;
constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kOptions = 276;
constexpr uint32_t kFcId = 280;
constexpr uint32_t kState = 284;
constexpr uint32_t kState2 = 285;
constexpr uint32_t kFlags = 286;
// Requests carry these bytes here for both layouts, but the answer puts them at block32, which is
// 304 for the old one.
constexpr uint32_t kCallerBlock = 300;  // where the caller's 32 bytes arrive
constexpr uint32_t kOptReadyTest = 0x100;
}  // namespace attr

// Offsets inside the attribute block of the fields that move between driver generations, and the
// version byte that announces the layout. The fields follow each other as 8, 4 and 32 bytes, so
// the current layout runs 288, 296, 300 and ends at 332; the old one lies 4 bytes later
// throughout.
struct Layout {
  uint32_t value8, checklist, block32;
  uint8_t version;
};
constexpr Layout kCurrent{288, 296, 300, 3};
constexpr Layout kOld{292, 300, 304, 2};

// Each position after the first multiplies by ten, and a character that is no digit adds nothing:
// "21" gives 21, "2a" gives 20. An empty part gives 0, so odd version text never throws.
uint32_t tupleValue(const std::string& t) {
  uint32_t v = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (i > 0) v *= 10;
    if (t[i] >= '0' && t[i] <= '9') v += static_cast<uint32_t>(t[i] - '0');
  }
  return v;
}

// The driver's own generation by its version text ("7.2.21" and later, or
// any four-part version from 10 on, use the current layout).
const Layout& layoutOf(const FunctionRef& f) {
  const std::string& v = f.fn->driverVersion;
  size_t a = v.find('.');
  if (v.empty() || a == 0) return kOld;
  // This must come before the test for a missing dot: without one, substr takes the whole text, so
  // a bare "10" already counts as current.
  if (tupleValue(v.substr(0, a)) >= 10) return kCurrent;
  if (a == std::string::npos) return kOld;
  size_t b = v.find('.', a + 1);
  if (b == std::string::npos) return kOld;
  const uint32_t minor = tupleValue(v.substr(a + 1, b - a - 1));
  const uint32_t build = tupleValue(v.substr(b + 1, v.find('.', b + 1) - b - 1));
  // "7.1.99" and "7.2.20" are old; "7.2.21" and "7.3.0" are current.
  return minor < 2 || (minor == 2 && build <= 20) ? kOld : kCurrent;
}

// The result points into the caller's vector, so it is valid only while that vector lives and is
// not changed. Null means no port has the name.
const VirtualPort* byWwpn(const std::vector<VirtualPort>& ports, const Wwn& w) {
  for (const auto& p : ports)
    if (p.wwpn == w) return &p;
  return nullptr;
}

// What the lab shows of the checks the driver makes before it creates a
// virtual port; a driver without NPIV checks nothing.
uint32_t labReadiness(const FcPort& fc, const NpivSettings& npiv, size_t ports) {
  if (!npiv.supported) return 0;
  uint32_t bits = kReadyNpivParameter | kReadyPortMode | kReadyAdapterSupport | kReadyFabricSupport;
  // The count is of ports that already exist. With a maximum of 4, a fourth port passes at a count
  // of 3, and at 4 the bit is clear.
  if (ports < npiv.maxPorts) bits |= kReadyAdapterResources;
  if (fc.linkUp) bits |= kReadyLinkUp;
  if (fc.topology == "fabric" && fc.fabric.present) bits |= kReadyFabric;
  if (npiv.fabricAccepts) bits |= kReadyFabricResources;
  return bits;
}
// The checklist the driver answers: the lab's checks less those it finds
// failed for reasons the lab does not model.
uint32_t readiness(const FcPort& fc, const NpivSettings& npiv, size_t ports) {
  // Create needs both masks: the unreduced one picks specific refusals, this one is what the
  // driver gets to see.
  return labReadiness(fc, npiv, ports) & ~npiv.failedChecks;
}

// The driver form of one port's attributes into the answer.
void putAttributes(RequestContext& ctx, const FunctionRef& f, const VirtualPort& p, uint32_t checklist,
                   const uint8_t* block32) {
  // Writes over the request's block, so whatever the caller still needs from it must have been
  // copied before. The layout comes from the function's driver version, not from the version byte
  // in the request.
  const Layout& layout = layoutOf(f);
  const FcPort fc = effectiveFc(f);
  ctx.put<uint8_t>(kBlock + attr::kVersion, layout.version);
  ctx.putBytes(kBlock + attr::kWwpn, p.wwpn.data(), 8);
  ctx.putBytes(kBlock + attr::kWwnn, p.wwnn.data(), 8);
  ctx.putText(kBlock + attr::kName, attr::kNameBytes, p.name);
  ctx.put<uint32_t>(kBlock + attr::kOptions, p.options);
  ctx.put<uint32_t>(kBlock + attr::kFcId, p.fcId);
  ctx.put<uint8_t>(kBlock + attr::kState, p.state);
  ctx.put<uint8_t>(kBlock + attr::kState2, 0);
  // Only the low byte of the index fits here.
  ctx.put<uint8_t>(kBlock + attr::kFlags, static_cast<uint8_t>(p.index));
  ctx.putBytes(kBlock + layout.value8, fc.fabric.name.data(), 8);  // the fabric it logged in to
  ctx.put<uint32_t>(kBlock + layout.checklist, checklist);
  ctx.putBytes(kBlock + layout.block32, block32, 32);
}

plat::Status getVpiId(RequestContext& ctx) {
  if (!ctx.fits(44)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 28);
  ctx.fields["wwpn"] = wwnText(w);
  if (!settingsOf(*ctx.fn).supported) return answered(ctx, RC_NOT_SUPPORTED);
  uint32_t index = kUnknownIndex;
  // Index 0 stands for the physical port itself; the virtual ports are searched afterwards.
  if (w == effectiveFc(*ctx.fn).wwpn) index = 0;
  const auto ports = portsOf(*ctx.fn);
  if (const VirtualPort* p = byWwpn(ports, w)) index = p->index;
  ctx.put<uint32_t>(36, index);
  ctx.fields["index"] = index;
  return answered(ctx, RC_OK);
}

plat::Status getList(RequestContext& ctx) {
  if (!ctx.fits(32)) return plat::err::kInsufficientBuffer;
  // Read before anything is written, because the same word later carries the number of ports.
  const uint32_t capacity = ctx.get<uint32_t>(28);
  ctx.fields["capacity"] = capacity;
  if (!settingsOf(*ctx.fn).supported) return answered(ctx, RC_NOT_SUPPORTED);
  const auto ports = portsOf(*ctx.fn);
  // Entries take 24 bytes after a 32-byte head: a 100-byte buffer has room for 68 / 24 = 2.
  const uint32_t room = (ctx.outSize - 32) / 24;
  const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(ports.size()), capacity, room});
  for (uint32_t i = 0; i < n; ++i) {
    ctx.putBytes(32 + 24 * i, ports[i].wwpn.data(), 8);
    ctx.putBytes(40 + 24 * i, ports[i].wwnn.data(), 8);
    ctx.put<uint32_t>(48 + 24 * i, ports[i].fcId);
  }
  // Reports every existing port, even those not listed. Three ports with a capacity of 2 give two
  // entries, a count of 3 and RC_MORE_DATA.
  ctx.put<uint32_t>(28, static_cast<uint32_t>(ports.size()));
  return answered(ctx, ports.size() > capacity ? RC_MORE_DATA : RC_OK);
}

// Resources: virtual ports allowed and in use, remote port logins allowed
// and in use.
plat::Status resource(RequestContext& ctx) {
  if (!ctx.fits(44)) return plat::err::kInsufficientBuffer;
  const NpivSettings npiv = settingsOf(*ctx.fn);
  if (!npiv.supported) return answered(ctx, RC_NOT_SUPPORTED);
  const auto ports = portsOf(*ctx.fn);
  const FcPort fc = effectiveFc(*ctx.fn);
  // The physical port and each virtual port count one login per target and NVMe entry: 3 targets,
  // 1 NVMe entry and 2 virtual ports give 4 * 3 = 12.
  const uint32_t logins = static_cast<uint32_t>((fc.targets.size() + fc.nvme.size()) * (1 + ports.size()));
  ctx.put<uint32_t>(28, npiv.maxPorts);
  ctx.put<uint32_t>(32, static_cast<uint32_t>(ports.size()));
  ctx.put<uint32_t>(36, 2048);
  ctx.put<uint32_t>(40, logins);
  return answered(ctx, RC_OK);
}

plat::Status create(RequestContext& ctx) {
  if (!ctx.fits(kBlock + 344)) return plat::err::kInsufficientBuffer;
  const FunctionRef& f = *ctx.fn;
  const uint32_t options = ctx.get<uint32_t>(kBlock + attr::kOptions);
  VirtualPort p;
  p.wwpn = wwnAt(ctx, kBlock + attr::kWwpn);
  p.wwnn = wwnAt(ctx, kBlock + attr::kWwnn);
  // A name may fill all 256 bytes without a terminator, so the length search is bounded.
  p.name.assign(reinterpret_cast<const char*>(ctx.out + kBlock + attr::kName),
                strnlen(reinterpret_cast<const char*>(ctx.out + kBlock + attr::kName), attr::kNameBytes));
  p.options = options;
  uint8_t block32[32];
  // Copied out because the old layout's checklist, at block offset 300, overwrites the start of
  // these bytes in the answer.
  std::memcpy(block32, ctx.out + kBlock + attr::kCallerBlock, 32);
  ctx.fields["wwpn"] = wwnText(p.wwpn);
  ctx.fields["options"] = options;
  ctx.fields["layout"] = &layoutOf(f) == &kCurrent ? "current" : "old";

  const NpivSettings npiv = settingsOf(f);
  const FcPort fc = effectiveFc(f);
  auto ports = portsOf(f);
  const uint32_t lab = labReadiness(fc, npiv, ports.size());
  const uint32_t ready = readiness(fc, npiv, ports.size());
  // The answer's attributes start from the request's.
  auto refuse = [&](uint32_t rc, uint8_t state) {
    // Refusals still return the full attribute block with the checklist, so the driver can see
    // which checks failed. Nothing is saved.
    p.state = state;
    putAttributes(ctx, f, p, ready, block32);
    return answered(ctx, rc);
  };
  // Comes before all other checks, so even an unsupported driver gets a checklist, then empty. The
  // code is RC_ILLEGAL_WWPN whatever the outcome; the checklist is the result.
  if (options & attr::kOptReadyTest) return refuse(RC_ILLEGAL_WWPN, kVportNotLoggedIn);  // the checklist only
  if (!npiv.supported || !(lab & kReadyFabric)) return refuse(RC_NOT_SUPPORTED, 0);
  if (!fc.linkUp) return refuse(RC_LINK_DOWN, 0);
  const Wwn zero{};
  // A name must be non-zero, differ from the physical port's and not be in use, since the other
  // requests find a port by its WWPN alone.
  if (p.wwpn == zero || p.wwpn == fc.wwpn || byWwpn(ports, p.wwpn)) return refuse(RC_ILLEGAL_WWPN, 0);
  if (!(lab & kReadyAdapterResources)) return refuse(RC_NO_RESOURCES, 0);
  // The checks above use the unreduced mask, so a bit cleared only through failedChecks ends here
  // with the general code.
  if (npiv.failedChecks != 0) return refuse(RC_CHECK_FAILED, 0);
  if (npiv.createRefusal != 0) return refuse(npiv.createRefusal, 0);

  p.index = nextFreeIndex(ports);
  if (npiv.fabricAccepts) {
    p.state = npiv.createdState;
    // Keeps the upper two bytes of the physical port's id and adds the index within the low byte.
    // The carry is dropped: 0x0101FE with index 3 becomes 0x010101.
    p.fcId = (fc.portId & 0xFFFF00) | ((fc.portId + p.index) & 0xFF);
  } else {
    p.state = kVportNotLoggedIn;  // kept, but the fabric refused its login
  }
  // The port is stored even when the fabric refused it. The answer is then RC_ILLEGAL_WWPN, yet
  // the port is listed, and creating the same name again is refused as a duplicate until it is
  // removed.
  ports.push_back(p);
  savePorts(f, ports);
  ctx.fields["index"] = p.index;
  putAttributes(ctx, f, p, ready, block32);
  return answered(ctx, npiv.fabricAccepts ? RC_OK : RC_ILLEGAL_WWPN);
}

plat::Status remove(RequestContext& ctx) {
  if (!ctx.fits(36)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 28);
  ctx.fields["wwpn"] = wwnText(w);
  if (!settingsOf(*ctx.fn).supported) return answered(ctx, RC_NOT_SUPPORTED);
  auto ports = portsOf(*ctx.fn);
  auto it = std::find_if(ports.begin(), ports.end(), [&](const VirtualPort& p) { return p.wwpn == w; });
  if (it == ports.end()) return answered(ctx, RC_ILLEGAL_WWPN);
  // Third-party ports are refused before the configured refusal is looked at, so this code wins
  // when both apply.
  if (it->thirdParty) return answered(ctx, RC_THIRD_PARTY);
  // Zero means deletion is allowed; another value is answered as the return code and the port
  // stays.
  if (const uint32_t refusal = settingsOf(*ctx.fn).deleteRefusal) return answered(ctx, refusal);
  ports.erase(it);
  savePorts(*ctx.fn, ports);
  return answered(ctx, RC_OK);
}

// Link block (44 bytes at 28): WWNN 0, FC id 8, state 12, WWPN 16 (in),
// link speed 24, fabric name 28, the physical port's FC id 36, index 40.
plat::Status query(RequestContext& ctx) {
  if (!ctx.fits(72)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, 44);
  ctx.fields["wwpn"] = wwnText(w);
  if (!settingsOf(*ctx.fn).supported) return answered(ctx, RC_NOT_SUPPORTED);
  const VirtualPort* found = nullptr;
  const auto ports = portsOf(*ctx.fn);
  if (!(found = byWwpn(ports, w))) return answered(ctx, RC_ILLEGAL_WWPN);
  const FcPort fc = effectiveFc(*ctx.fn);
  ctx.putBytes(28, found->wwnn.data(), 8);
  ctx.put<uint32_t>(36, found->fcId);
  // While the link is down, state and speed read as zero, but the stored state is unchanged and
  // the FC id is still reported.
  ctx.put<uint32_t>(40, fc.linkUp ? found->state : 0);
  ctx.put<uint32_t>(52, fc.linkUp ? fc.speedGb : 0);
  ctx.putBytes(56, fc.fabric.name.data(), 8);
  ctx.put<uint32_t>(64, fc.portId);
  ctx.put<uint32_t>(68, found->index);
  return answered(ctx, RC_OK);
}

plat::Status portAttributes(RequestContext& ctx) {
  if (!ctx.fits(kBlock + 344)) return plat::err::kInsufficientBuffer;
  const Wwn w = wwnAt(ctx, kBlock + attr::kWwpn);
  ctx.fields["wwpn"] = wwnText(w);
  ctx.fields["requestVersion"] = ctx.get<uint8_t>(kBlock);
  const FunctionRef& f = *ctx.fn;
  const NpivSettings npiv = settingsOf(f);
  if (!npiv.supported) return answered(ctx, RC_NOT_SUPPORTED);
  const auto ports = portsOf(f);
  const VirtualPort* p = byWwpn(ports, w);
  if (!p) return answered(ctx, RC_ILLEGAL_WWPN);
  const FcPort fc = effectiveFc(f);
  // Unlike create's refusals, this one returns no attributes. The name is looked up first, so an
  // unknown port answers RC_ILLEGAL_WWPN even with the link down.
  if (!fc.linkUp) return answered(ctx, RC_LINK_DOWN);
  uint8_t block32[32];
  // The high half of each byte holds the low four bits of the index and the low half counts up, so
  // index 2 gives 0x20 to 0x2F, twice over. A test can thus tell ports and byte positions apart.
  for (uint8_t i = 0; i < 32; ++i) block32[i] = static_cast<uint8_t>(p->index << 4 | (i & 0x0F));
  // A port the fabric did not log in has not had the switch's resources.
  const uint32_t checklist =
      readiness(fc, npiv, ports.size()) & ~(p->state == kVportNotLoggedIn ? kReadyFabricResources : 0u);
  // Clears the request's bytes so that gaps putAttributes leaves read as zero. It must come after
  // the name and version were read.
  std::memset(ctx.out + kBlock, 0, 344);
  putAttributes(ctx, f, *p, checklist, block32);
  return answered(ctx, RC_OK);
}

plat::Status setupStats(RequestContext& ctx) {
  // The request has no effect on the state; only NPIV support decides the answer.
  if (!settingsOf(*ctx.fn).supported) return answered(ctx, RC_NOT_SUPPORTED);
  return answered(ctx, RC_OK);
}

// Statistics words: word i counts (i + 1) x 256 plus the number of virtual
// ports, so a test can tell words and boards apart.
plat::Status getStats(RequestContext& ctx) {
  if (!settingsOf(*ctx.fn).supported) return answered(ctx, RC_NOT_SUPPORTED);
  const uint32_t words = (ctx.outSize - 28) / 4;
  const uint32_t ports = static_cast<uint32_t>(portsOf(*ctx.fn).size());
  // With two virtual ports the words read 258, 514, 770 and so on.
  for (uint32_t i = 0; i < words; ++i) ctx.put<uint32_t>(28 + 4 * i, (i + 1) * 256 + ports);
  ctx.fields["words"] = words;
  return answered(ctx, RC_OK);
}

// Fixes the device kind, control code and signature shared by all rows, so a row states only its
// code, name and handler.
#define NPIV_ROW(code, name, fn) {DeviceKind::FcScsiPort, plat::dev::IOCTL_SCSI_MINIPORT, "ZK7300", code, name, fn}
const AnswerRow kRows[] = {
    NPIV_ROW(NPIV_APP_CREATE, "IOCTL_ZKX900_NPIV_APP_CREATE", create),
    NPIV_ROW(NPIV_DELETE, "IOCTL_ZKX900_NPIV_DELETE", remove),
    NPIV_ROW(NPIV_QUERY, "IOCTL_ZKX900_NPIV_QUERY", query),
    NPIV_ROW(NPIV_PORTATTRIB, "IOCTL_ZKX900_NPIV_PORTATTRIB", portAttributes),
    NPIV_ROW(NPIV_GETLIST, "IOCTL_ZKX900_NPIV_GETLIST", getList),
    NPIV_ROW(NPIV_RESOURCE, "IOCTL_ZKX900_NPIV_RESOURCE", resource),
    NPIV_ROW(NPIV_SETUPSTATS, "IOCTL_ZKX900_NPIV_SETUPSTATS", setupStats),
    NPIV_ROW(NPIV_GETSTATS, "IOCTL_ZKX900_NPIV_GETSTATS", getStats),
    NPIV_ROW(NPIV_GETVPIID, "IOCTL_ZKX900_NPIV_GETVPIID", getVpiId),
};
#undef NPIV_ROW

}  // namespace

AnswerTable virtualPortAnswers() { return {kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace simhw
