#include "plat/devfeatures.h"

#include "plat/devbackend.h"

namespace plat::dev {

std::vector<FeatureSwitch> portFeatureSwitches(const uint8_t* portWwn) {
  Backend* b = backend();
  return b != nullptr && portWwn != nullptr ? b->featureSwitches(portWwn) : std::vector<FeatureSwitch>{};
}

}  // namespace plat::dev
