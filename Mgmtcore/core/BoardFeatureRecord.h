// The board registry's feature record under the names the adapter model
// uses (boards/FeatureRecord.h holds the record itself).
#pragma once
#include "boards/FeatureRecord.h"

namespace core {

using CBoardFeatureRecord = boards::FeatureRecord;
using boards::BoardKind;
using boards::BySortKey;
using boards::kDriverTypeComstar;
using boards::kDrvFeature1000;
using boards::kDrvFeatureNvme;
using boards::kDrvFeatureOas;
using boards::kDrvFeaturePersistLinkDown;
using boards::kDrvFeatureTidemark;
using boards::kTagNoValue;
using boards::kTagCount;
using boards::kKindCnaFcoe;
using boards::kKindFc;
using boards::kKindFc16GbChipFcoe;
using boards::kKindFc16Or32Gb;

}  // namespace core
