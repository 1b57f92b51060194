// The adapter objects of this host: what every adapter has (AdapterBase),
// a Fibre Channel adapter grouping the feature list's board records
// (HbaAdapter), and the group of adapters (ASICs) of one card that share a
// serial number (AsicContainerBase).
//
// The feature list builds and owns the Fibre Channel adapters and their
// containers; the converged-adapter manager does the same for its converged
// adapters. Both fill the fields directly. Code of other subsystems never
// holds these objects; it asks the adapter function facade.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "core/BoardFeatureRecord.h"

namespace core {

class AsicContainerBase;
class TraceLogFile;

enum AdapterKind : int32_t {
  kAdapterKindFc = 0,
  kAdapterKindCna = 1,
};

class AdapterBase {
 public:
  virtual ~AdapterBase() = default;
  AdapterBase(const AdapterBase&) = delete;
  AdapterBase& operator=(const AdapterBase&) = delete;

  // 0 for a Fibre Channel adapter, 1 for a converged adapter; the only way
  // code tells the two apart.
  virtual int32_t GetAdapterKind() const = 0;

  bool initialised = false;          // set by a converged adapter at the end of its initialisation
  TraceLogFile* traceLog = nullptr;  // not owned; always null for an HbaAdapter
  std::string name;                  // the serial number (possibly a generated one)
  uint16_t adapterNumber = 0;        // HbaAdapter: the PCI bus of its boards
  std::string portText;              // port names of a multi-adapter card's adapter
  uint32_t position = 0;             // 1-based position in its container, 0 ungrouped
  AsicContainerBase* container = nullptr;  // not owned
  uint32_t primaryPortName = 0;      // port name of the adapter's PCI function 0
  uint32_t oemIndicator = 0;
  bool oemIndicatorRead = false;     // read at most once per adapter

 protected:
  AdapterBase() = default;
};

class HbaAdapter : public AdapterBase {
 public:
  // The number keeps only its low 16 bits.
  HbaAdapter(const std::string& adapterName, int32_t number);
  int32_t GetAdapterKind() const override { return kAdapterKindFc; }

  // Adds a board record: counted, ordered by sort key, marks the adapter
  // second-kind for a 16/32Gb board, and records the adapter in the record
  // when it has none yet.
  void AddPort(CBoardFeatureRecord* record);

  uint8_t portCount = 0;
  std::multiset<CBoardFeatureRecord*, BySortKey> ports;  // not owned
  CBoardFeatureRecord* primaryPort = nullptr;            // the record of PCI function 0
  bool secondKind = false;
};

// Orders adapters by primary port name; equal names keep insertion order.
struct ByPrimaryPortName {
  bool operator()(const AdapterBase* a, const AdapterBase* b) const { return a->primaryPortName < b->primaryPortName; }
};

class AsicContainerBase {
 public:
  explicit AsicContainerBase(const std::string& containerName) : name(containerName) {}
  virtual ~AsicContainerBase() = default;
  AsicContainerBase(const AsicContainerBase&) = delete;
  AsicContainerBase& operator=(const AsicContainerBase&) = delete;

  // Adds the adapter and records the container in it. The container never
  // deletes its adapters.
  void Add(AdapterBase* adapter);
  // Positions 1, 2, ... in the container's order.
  void NumberAdapters();

  std::string name;
  std::multiset<AdapterBase*, ByPrimaryPortName> adapters;  // not owned
};

// A port name as the port texts show it: one character for a letter's
// character code ("A"-"Z", "a"-"z"), else the number in decimal.
std::string PortNameText(int32_t portName);

}  // namespace core
