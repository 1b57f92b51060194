// What the built-in lab's converged controllers hold beyond their
// functions: the profiles, link configurations, port settings and virtual
// functions the configuration operations read.
#pragma once
#include "simhw/Lab.h"

namespace simhw::cna {

// Fills the controller models of the built-in lab's "cna0" (profiles,
// link configurations, a slow port) and "cna1" (virtual functions); the
// lab's names are already given, so that the virtual functions' MACs are
// the host's own.
void giveDefaultControllers(Lab& lab);

}  // namespace simhw::cna
