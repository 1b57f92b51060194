// Feature switches of an adapter port, as the host's device layer reports
// them by port WWN. The simulated host reports those a lab gives a board
// (a board built without persistent binding or LUN masking, or one whose
// feature cannot be read); a host without such boards reports none, and
// the feature list then decides every tag from its own rules.
#pragma once
#include <cstdint>
#include <vector>

namespace plat::dev {

struct FeatureSwitch {
  uint32_t tag = 0;
  uint32_t value = 0;       // what a query of the tag answers
  bool unreadable = false;  // the query of the tag fails instead
};

// The switches of the port 'portWwn' (8 bytes); empty for an unknown port.
std::vector<FeatureSwitch> portFeatureSwitches(const uint8_t* portWwn);

}  // namespace plat::dev
