// The session: construction, connect and disconnect, the failure pattern
// and the cache invalidation. The generic operations are in
// CimOperations.cpp.
#include "cim/CimClientApi.h"

#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>

#include "base/Settings.h"
#include "base/Trace.h"
#include "cim/CimInstanceCache.h"
#include "cim/CimTrace.h"

namespace cim {

CimSessionHooks DefaultCimSessionHooks() {
  CimSessionHooks hooks;
  hooks.makeClient = [] { return std::make_unique<kvtcim::CIMClient>(); };
  hooks.duringCall = [](const char*, const kvtcim::CIMClient&) {};
  return hooks;
}

CimSessionSeam& CimSessionHooksSeam() {
  static CimSessionSeam seam(&DefaultCimSessionHooks);
  return seam;
}

namespace {

std::unique_ptr<kvtcim::CIMClient> NewClient() {
  try {
    return CimSessionHooksSeam().Snapshot().makeClient();
  } catch (...) {
    return nullptr;  // a session without a client answers 1 to everything
  }
}

kvtcim::String FieldText(const char* field, size_t size) { return kvtcim::String(std::string(field, strnlen(field, size))); }

// Hosts this process has connected to over plain HTTP.
std::mutex gPlainHostsMu;
std::set<std::string> gPlainHosts;

void WarnPlainHttpOnce(const kvtcim::String& host, uint32_t port) {
  kvtcim::String lower = host;
  lower.toLower();
  {
    std::lock_guard<std::mutex> lock(gPlainHostsMu);
    if (!gPlainHosts.insert(lower.getCString()).second) return;
  }
  core::LogLinePrintf(core::RmLogFile.load(),
                      "CimClientApi::Connect: plain HTTP to '%s':'%u': the CIM credentials cross the network "
                      "unencrypted (port 5989 is HTTPS; CimRefusePlainHttp 1 refuses plain HTTP)",
                      host.getCString().c_str(), port);
}

bool PlainHttpRefused() { return core::ReadDword(core::Setting::CimRefusePlainHttp).value == 1; }

}  // namespace

void ForgetPlainHttpWarnings() {
  std::lock_guard<std::mutex> lock(gPlainHostsMu);
  gPlainHosts.clear();
}

CimClientApi::CimClientApi(const kvtcim::String& user, const kvtcim::String& password, const kvtcim::String& host,
                           uint32_t port, const kvtcim::String& nameSpace)
    : client_(NewClient()), user_(user), password_(password), host_(host), nameSpace_(nameSpace), port_(port) {}

CimClientApi::CimClientApi(const CIMCredentials& record)
    : CimClientApi(FieldText(record.UserName, sizeof record.UserName),
                   FieldText(record.Password, sizeof record.Password),
                   FieldText(record.IpAddress, sizeof record.IpAddress), record.PortNumber,
                   FieldText(record.NameSpace, sizeof record.NameSpace)) {}

CimClientApi::~CimClientApi() {
  // The memory the password goes back with holds no copy of it.
  auto& text = const_cast<std::u16string&>(password_.u16());
  explicit_bzero(text.data(), text.size() * sizeof(char16_t));
}

const std::string& CimClientApi::CacheIdentity() const {
  if (cacheIdentity_.empty()) cacheIdentity_ = CimInstanceCache::IdentityOf(user_, password_);
  return cacheIdentity_;
}

std::string CimClientApi::TraceContext() const { return host_.getCString() + "," + user_.getCString(); }

uint32_t CimClientApi::CurrentTimeout() const { return client_ ? client_->getTimeout() : kCimConnectTimeoutMs; }

uint32_t CimClientApi::LongCallTimeout(CimLongCall kind, uint32_t factor) const {
  return CapMethodTimeout(kind, uint64_t{factor} * CurrentTimeout());
}

void CimClientApi::DuringCall(const char* place) {
  const CimSessionHooks& hooks = CimSessionHooksSeam().Get();
  if (hooks.duringCall && client_) hooks.duringCall(place, *client_);
}

uint32_t CimClientApi::Connect(uint32_t timeoutMs) {
  static constexpr const char* kPlace = "CimClientApi::Connect";
  CimDebugTrace(kPlace, __LINE__, "Init");
  if (!client_) return kStatusError;
  client_->setTimeout(timeoutMs);
  const std::string host = host_.getCString();
  const std::string user = user_.getCString();
  const std::string context = TraceContext();
  // One handler per class (each derives from Exception alone): a disconnect
  // for all but the first, the class's debug line, the exception line.
  auto handle = [&](const char* cls, const auto& e, bool disconnect, uint32_t status) {
    if (disconnect) Disconnect();
    CimDebugTracef(kPlace, __LINE__, "%s for '%s':'%u' as '%s'", cls, host.c_str(), port_, user.c_str());
    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, kvtcim::CIMException>)
      TraceCimException(e, context, kPlace);
    else
      TraceException(e, context, kPlace);
    return status;
  };
  try {
    if (port_ == kCimHttpsPort) {
      const kvtcim::SSLContext tls;  // the platform's trusted CAs and CaBundle
      CimDebugTracef(kPlace, __LINE__, "ssl connect for '%s':'%u' as '%s'", host.c_str(), port_, user.c_str());
      client_->connect(host_, port_, tls, user_, password_);
    } else {
      if (PlainHttpRefused()) {
        CimDebugTracef(kPlace, __LINE__, "plain HTTP refused for '%s':'%u' (CimRefusePlainHttp)", host.c_str(), port_);
        return kStatusCimConnectionFailed;
      }
      WarnPlainHttpOnce(host_, port_);
      CimDebugTracef(kPlace, __LINE__, "connect for '%s':'%u' as '%s'", host.c_str(), port_, user.c_str());
      client_->connect(host_, port_, user_, password_);
    }
  } catch (const kvtcim::AlreadyConnectedException& e) {
    return handle("AlreadyConnectedException", e, false, kStatusOk);
  } catch (const kvtcim::InvalidLocatorException& e) {
    return handle("InvalidLocatorException", e, true, kStatusCimBadAddress);
  } catch (const kvtcim::CannotCreateSocketException& e) {
    return handle("CannotCreateSocketException", e, true, kStatusCimNoSocket);
  } catch (const kvtcim::CannotConnectException& e) {
    return handle("CannotConnectException", e, true, kStatusCimCannotConnect);
  } catch (const kvtcim::ConnectionTimeoutException& e) {
    return handle("ConnectionTimeoutException", e, true, kStatusCimConnectionTimeout);
  } catch (const kvtcim::CIMException& e) {
    return handle("CIMException", e, true, kStatusCimConnectionFailed);
  } catch (const kvtcim::Exception& e) {
    Disconnect();
    CimDebugTracef(kPlace, __LINE__, "Exception for '%s': %s '%u' as '%s'", host.c_str(),
                   e.getMessage().getCString().c_str(), port_, user.c_str());
    TraceException(e, context, kPlace);
    return kStatusCimConnectionFailed;
  } catch (...) {
    Disconnect();
    CimDebugTracef(kPlace, __LINE__, "Exception for '%s':'%u' as '%s'", host.c_str(), port_, user.c_str());
    TraceCimException(kvtcim::CIMException(kvtcim::CIM_ERR_FAILED), context, kPlace);
    return kStatusCimConnectionFailed;
  }
  CimDebugTrace(kPlace, __LINE__, "Exit");
  return kStatusOk;
}

uint32_t CimClientApi::Disconnect() {
  static constexpr const char* kPlace = "CimClientApi::Disconnect";
  CimDebugTracef(kPlace, __LINE__, "Init. Disconnecting from '%s'", host_.getCString().c_str());
  if (!client_) return kStatusError;
  try {
    client_->disconnect();
  } catch (const kvtcim::CIMException& e) {
    CimDebugTrace(kPlace, __LINE__, "CIMException");
    TraceCimException(e, TraceContext(), kPlace);
    throw kvtcim::CIMException(e);
  } catch (...) {
    CimDebugTrace(kPlace, __LINE__, "Exception");
    const kvtcim::CIMException failed(kvtcim::CIM_ERR_FAILED);
    TraceCimException(failed, TraceContext(), kPlace);
    throw failed;
  }
  CimDebugTrace(kPlace, __LINE__, "Exit");
  return kStatusOk;
}

uint32_t CimClientApi::InvalidateCimCacheForHost() {
  try {
    kvtcim::String host = host_;
    host.toLower();
    return GetCimInstanceCache().RemoveMatching(host.getCString());
  } catch (...) {
    return kStatusError;
  }
}

void CimClientApi::InvalidateCimCacheForClass(const kvtcim::String& className) {
  try {
    GetCimInstanceCache().RemoveMatching(CimInstanceCache::Key(host_, className));
  } catch (...) {
    // Nothing to report: the entries are fetched again in 180 s at most.
  }
}

}  // namespace cim
