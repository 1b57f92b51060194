// The WMI classes of the simulated drivers and the events they raise.
#pragma once
#include <cstdint>
#include <vector>

#include "Model.h"
#include "plat/wmi.h"

namespace simhw {

std::string wmiInstanceName(const FunctionRef& f);
std::string nicDescription(const FunctionRef& f);

// Driver event of a category (1 ELS, 2 fabric, 4 SCSI, 8 board) and
// sub-category, raised as the category's WMI event; false for a category or
// sub-category the driver does not have.
bool raiseDriverEvent(const Model& m, const FunctionRef& f, uint32_t category, uint32_t subCategory,
                      const std::vector<uint32_t>& data, uint16_t flags = 0);
// The NIC's media events and the removal event.
void raiseMediaEvent(const FunctionRef& f, bool connected);
void raiseRemovalEvent(const FunctionRef& f);

plat::Status wmiInstances(const Model& m, std::string_view ns, std::string_view className,
                          std::vector<plat::wmi::Object>& out);

}  // namespace simhw
