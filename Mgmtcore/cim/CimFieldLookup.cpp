#include "cim/CimFieldLookup.h"

#include "cim/CimMatch.h"
#include "cim/CimProperties.h"

namespace cim {

uint32_t GetCimInstanceByField(CimClientApi& session, const char* className, const char* property,
                               const kvtcim::String& key, kvtcim::CIMInstance& out, uint32_t flags) {
  if (key.size() == 0) return kStatusCimNotFound;
  kvtcim::Array<kvtcim::CIMInstance> instances;
  const uint32_t status = session.EnumerateInstancesDefaultNs(className, instances, flags);
  if (status != kStatusOk) return status;
  kvtcim::String lowKey = key;
  lowKey.toLower();
  for (const kvtcim::CIMInstance& i : instances) {
    if (!HasProperty(i, property)) continue;
    kvtcim::String text = PropertyText(i, property);
    text.toLower();
    if (!HasWholeField(text, lowKey)) continue;
    out = i.clone();
    return kStatusOk;
  }
  return kStatusCimNotFound;
}

}  // namespace cim
