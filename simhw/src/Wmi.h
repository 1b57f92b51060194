// The WMI classes of the simulated drivers and the events they raise.
#pragma once
#include <cstdint>
#include <vector>

#include "Model.h"
#include "plat/wmi.h"

namespace simhw {

std::string wmiInstanceName(const FunctionRef& f);
std::string nicDescription(const FunctionRef& f);

// The FC adapter instances of ROOT\WMI in their listing order: the boards
// (simhw/DriverEvents.h says in which order), then their virtual ports.
struct WmiAdapter {
  const FunctionRef* board = nullptr;
  uint32_t vpIndex = 0;  // 0: the board itself
  Wwn nodeWwn{};
  std::string instanceName;
};
std::vector<WmiAdapter> wmiAdapters(const Model& m);

// The driver's event of a category (1 ELS, 2 fabric, 4 SCSI, 8 board) and
// sub-category for the board's physical port, as a forced event raises it
// (an RSCN carries one page with the port's address); false for a kind the
// driver does not have or that is off for the port.
bool raiseDriverEvent(const Model& m, const FunctionRef& f, uint32_t category, uint32_t subCategory);
// The NIC's media events and the removal event.
void raiseMediaEvent(const FunctionRef& f, bool connected);
void raiseRemovalEvent(const FunctionRef& f);

plat::Status wmiInstances(const Model& m, std::string_view ns, std::string_view className,
                          std::vector<plat::wmi::Object>& out);

}  // namespace simhw
