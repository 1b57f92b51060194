// The management statuses under the library's own namespace: the names of
// the exported header (mgmtcore/rm_api.h, from its table rm_status.def),
// so api::kStatusOk and kStatusOk are one constant.
#pragma once
#include "mgmtcore/rm_api.h"

namespace api {

#define KVT_STATUS_TEXT(code, name, text) using ::kStatus##name;
#define KVT_STATUS_NO_TEXT(code, name) using ::kStatus##name;
#define KVT_STATUS_ALIAS(name, other) using ::kStatus##name;
#include "mgmtcore/rm_status.def"
#undef KVT_STATUS_TEXT
#undef KVT_STATUS_NO_TEXT
#undef KVT_STATUS_ALIAS

}  // namespace api
