#include "LibState.h"

namespace zdl {

EventState& eventState() {
  static EventState* state = new EventState();  // outlives static destruction: detach still releases
  return *state;
}

}  // namespace zdl
