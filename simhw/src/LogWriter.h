// Writing the request log (simhw/RequestLog.h reads it): one line of JSON
// per open and request, appended by whichever process handled it.
#pragma once
#include <string>
#include <string_view>

#include "plat/types.h"

namespace simhw {

struct RequestContext;

// 'ctx' null for an open or for a request refused before it was read.
void logRequest(const RequestContext* ctx, std::string_view device, const char* kind, plat::Status status,
                const char* name, const std::string& fault);

}  // namespace simhw
