// Adapter objects: numbers, port order, card containers and port texts.
#include <gtest/gtest.h>

#include <vector>

#include "core/AdapterModel.h"

namespace {

using core::AsicContainerBase;
using core::CBoardFeatureRecord;
using core::HbaAdapter;

// Exercises adapter objects, their containers and the port name text directly, without a host or a
// start of the library. The cases pin down the 16-bit truncation of the number, the sorted order
// of ports and adapters, and the back pointers set by adding. In this first case 0x12345 loses its
// top digit and becomes 0x2345.
TEST(HbaAdapter, KeepsTheLowSixteenBitsOfItsNumber) {
  HbaAdapter a("SER1", 0x12345);
  EXPECT_EQ(a.adapterNumber, 0x2345);
  EXPECT_EQ(a.GetAdapterKind(), core::kAdapterKindFc);
}

TEST(HbaAdapter, PortsInSortKeyOrderAndTheSecondKindFlag) {
  CBoardFeatureRecord r0, r1, r2;
  r0.sortKey = 8;
  r1.sortKey = 0;
  r2.sortKey = 8;
  r2.m_PortType = core::kKindFc16Or32Gb;
  HbaAdapter a("SER1", 1);
  a.AddPort(&r0);
  a.AddPort(&r1);
  // Checked between the adds: two ports of the default kind leave the flag off, and r2 alone turns
  // it on.
  EXPECT_FALSE(a.secondKind);
  a.AddPort(&r2);
  EXPECT_TRUE(a.secondKind);
  EXPECT_EQ(a.portCount, 3);
  const std::vector<CBoardFeatureRecord*> order(a.ports.begin(), a.ports.end());
  EXPECT_EQ(order, (std::vector<CBoardFeatureRecord*>{&r1, &r0, &r2})) << "equal keys keep insertion order";
  EXPECT_EQ(r0.adapter, &a);

  // A record keeps the first adapter it was added to.
  HbaAdapter b("SER2", 2);
  b.AddPort(&r0);
  EXPECT_EQ(r0.adapter, &a);
}

TEST(AsicContainer, ListsAdaptersByPrimaryPortNameAndNumbersThem) {
  HbaAdapter one("X", 1), zero("X", 2), alsoZero("X", 3);
  one.primaryPortName = 1;
  zero.primaryPortName = 0;
  alsoZero.primaryPortName = 0;
  AsicContainerBase card("X");
  card.Add(&one);
  card.Add(&zero);
  card.Add(&alsoZero);
  // Positions start at 1 and follow primaryPortName, with equal names in the order they were
  // added: names 1, 0, 0 get positions 3, 1, 2.
  card.NumberAdapters();
  EXPECT_EQ(zero.position, 1u);
  EXPECT_EQ(alsoZero.position, 2u);
  EXPECT_EQ(one.position, 3u);
  EXPECT_EQ(one.container, &card);
}

TEST(PortNameText, LettersAsCharactersOthersAsNumbers) {
  EXPECT_EQ(core::PortNameText('A') + core::PortNameText(2), "A2");
  EXPECT_EQ(core::PortNameText('z'), "z");
  EXPECT_EQ(core::PortNameText('0'), "48") << "a digit's character code is a number";
  EXPECT_EQ(core::PortNameText(-1), "-1");
}

}  // namespace
