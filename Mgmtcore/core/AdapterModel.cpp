/*
 * Links board records to adapters and adapters to their container without owning them.
 * NumberAdapters has to run after the last Add, since Add assigns no position.
 */
#include "core/AdapterModel.h"

namespace core {

HbaAdapter::HbaAdapter(const std::string& adapterName, int32_t number) {
  name = adapterName;
  adapterNumber = static_cast<uint16_t>(number);
}

void HbaAdapter::AddPort(CBoardFeatureRecord* record) {
  ports.insert(record);
  ++portCount;
  if (record->m_PortType == kKindFc16Or32Gb) secondKind = true;
  if (record->adapter == nullptr) record->adapter = this;
}

void AsicContainerBase::Add(AdapterBase* adapter) {
  // The set compares primaryPortName only while inserting, so that field must be final before this
  // call.
  adapters.insert(adapter);
  adapter->container = this;
}

void AsicContainerBase::NumberAdapters() {
  uint32_t position = 1;
  for (AdapterBase* a : adapters) a->position = position++;
}

std::string PortNameText(int32_t portName) {
  if ((portName >= 'A' && portName <= 'Z') || (portName >= 'a' && portName <= 'z'))
    return std::string(1, static_cast<char>(portName));
  return std::to_string(portName);
}

}  // namespace core
