// Where the storage tests lay out the security client library.
#pragma once

namespace storagetest {

constexpr const char* kClientFolder = "C:\\Program Files\\Korvat\\Kvtsec";

}  // namespace storagetest
