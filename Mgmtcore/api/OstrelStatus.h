// The older FCoE chip's firmware-file and download statuses as management
// statuses.
#pragma once
#include <cstdint>

namespace api {

// 0 and 251 stay; 400 (the file cannot be opened) becomes 200; 401 to 409
// (a bad image) become 195; anything else 1.
uint32_t MapOstrelVerifyStatus(uint32_t status);

}  // namespace api
