// Device inventory and notifications over the backend and the notice channel.
#include "plat/devinventory.h"

#include "notice.h"
#include "plat/devbackend.h"
#include "plat/text.h"

namespace plat::devinv {

namespace {
constexpr const char* kChannel = "devices";

// Each call asks the backend again and returns its own list, so callers may move nodes out of it.
// Without a backend the list is empty and lookups simply find nothing.
std::vector<DeviceNode> all() {
  dev::Backend* b = dev::backend();
  return b ? b->devices() : std::vector<DeviceNode>{};
}
}  // namespace

std::vector<DeviceNode> presentDevices() { return all(); }

// An empty filter matches everything; when both are given, a node must pass both, ignoring case.
std::vector<DeviceNode> presentDevices(std::string_view setupClass, std::string_view enumerator) {
  std::vector<DeviceNode> out;
  for (auto& d : all()) {
    if (!setupClass.empty() && !iequals(d.setupClass, setupClass)) continue;
    if (!enumerator.empty() && !iequals(d.enumerator, enumerator)) continue;
    out.push_back(std::move(d));
  }
  return out;
}

// Here an empty class is no wildcard, unlike the filters of presentDevices.
std::vector<DeviceInterface> interfaces(std::string_view interfaceClass) {
  std::vector<DeviceInterface> out;
  for (const auto& d : all()) {
    for (const auto& i : d.interfaces) {
      if (iequals(i.classGuid, interfaceClass)) out.push_back(i);
    }
  }
  return out;
}

bool deviceOfInterface(std::string_view interfacePath, DeviceNode& out) {
  for (auto& d : all()) {
    for (const auto& i : d.interfaces) {
      if (iequals(i.path, interfacePath)) {
        // The move empties the node that i points into, so the loops must be left at once.
        out = std::move(d);
        return true;
      }
    }
  }
  return false;
}

// Either pointer may be null. When no node has this devInst, the result is false and neither value
// is written.
bool deviceNodeStatus(uint32_t devInst, uint32_t* status, uint32_t* problem) {
  for (const auto& d : all()) {
    if (d.devInst != devInst) continue;
    if (status) *status = d.driverLoaded ? kDnDriverLoaded | kDnStarted : 0;
    if (problem) *problem = d.driverLoaded ? 0 : 10;
    return true;
  }
  return false;
}

bool deviceByInstanceId(std::string_view instanceId, DeviceNode& out) {
  for (auto& d : all()) {
    if (iequals(d.instanceId, instanceId)) {
      out = std::move(d);
      return true;
    }
  }
  return false;
}

// The view is copied into a string because the handler runs after this call has returned. An empty
// class lets every notice through. The returned id is what unsubscribe takes.
uint64_t subscribe(std::string_view interfaceClass, NoticeFn fn) {
  std::string wanted(interfaceClass);
  return detail::subscribeNotices(kChannel, [wanted, fn = std::move(fn)](const nlohmann::json& j) {
    Notice n;
    n.change = static_cast<Change>(j.value("change", 0u));
    n.interfaceClass = j.value("interfaceClass", "");
    n.path = j.value("path", "");
    n.instanceId = j.value("instanceId", "");
    if (!wanted.empty() && !iequals(wanted, n.interfaceClass)) return;
    fn(n);
  });
}

void unsubscribe(uint64_t id) { detail::unsubscribeNotices(id); }

// The keys and the numeric form of change must match what subscribe reads back, since a key
// missing there silently becomes 0 or an empty string. Class filtering happens at the receiver,
// not here.
void post(const Notice& notice) {
  detail::postNotice(kChannel, {{"change", static_cast<uint32_t>(notice.change)},
                                {"interfaceClass", notice.interfaceClass},
                                {"path", notice.path},
                                {"instanceId", notice.instanceId}});
}

}  // namespace plat::devinv
