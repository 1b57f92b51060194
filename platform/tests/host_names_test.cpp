// Names no resolver is asked about.
#include <gtest/gtest.h>

#include "plat/host.h"

namespace {

TEST(HostNames, TheReservedDomainInvalid) {
  struct Row {
    const char* name;
    bool reserved;
  };
  // Only a whole last label counts, in either case and with a final dot allowed: "A.B.INVALID." is
  // reserved, while "notinvalid" and "invalid.example" are not.
  for (const Row& r : {Row{"invalid", true}, Row{"no-such-host.invalid", true}, Row{"A.B.INVALID.", true},
                       Row{"invalid.", true}, Row{"notinvalid", false}, Row{"invalid.example", false},
                       Row{"invalidhost.example", false}, Row{"", false}, Row{".", false}, Row{"127.0.0.1", false}})
    EXPECT_EQ(plat::isReservedInvalidName(r.name), r.reserved) << r.name;
}

}  // namespace
