// The SAN report's table of management operations, filled with this
// library's RM_ operations at start.
#pragma once

namespace api {

void InstallReportRoutines();

}  // namespace api
