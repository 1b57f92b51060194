#include <gtest/gtest.h>

#include <functional>

#include "base/ServiceSeam.h"

namespace {

struct Pair {
  std::function<int()> first;
  std::function<int()> second;
};

Pair Defaults() {
  Pair p;
  p.first = [] { return 1; };
  p.second = [] { return 2; };
  return p;
}

using PairSeam = core::ServiceSeam<Pair, &Pair::first, &Pair::second>;

// Installing a set with one member replaces only that member, a later
// install keeps it, and a reset brings back every default.
TEST(ServiceSeam, InstallReplacesOnlyTheMembersItSets) {
  PairSeam seam(Defaults);
  Pair one;
  one.second = [] { return 20; };
  seam.Install(one);
  EXPECT_EQ(seam.Get().first(), 1);
  EXPECT_EQ(seam.Get().second(), 20);

  seam.Install(Pair{});
  EXPECT_EQ(seam.Snapshot().second(), 20) << "an empty set changes nothing";

  seam.Reset();
  EXPECT_EQ(seam.Get().second(), 2);
}

}  // namespace
