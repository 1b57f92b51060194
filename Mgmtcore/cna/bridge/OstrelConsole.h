// The hidden test console of the bridge chip: numbered tests that run
// exactly the chip commands they name and print what they read to the
// standard output of the process that runs them. Only an administrator may
// run it, a remote request only with secure management on (2 otherwise);
// a board without the chip gives 251, an unknown test 4.
#pragma once
#include <cstdint>

namespace bridge {

uint32_t CRM_OstrelTest(uint32_t board, uint32_t test, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                        uint32_t a5, uint32_t a6);

}  // namespace bridge
