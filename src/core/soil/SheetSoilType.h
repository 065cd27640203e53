// The soil type a layer of the boring log sheet is drawn in (its pattern, its colours, the legend): the one place
// the sheet and `dvbtool log --sheet` ask, so that both follow the same classification.
#pragma once

#include <string>

#include "soil/SoilSetting.h"

/// The type of the soil tables (CSoilSetting::DrawTypeOf); without tables, the type the name or symbol stands for
/// (FallbackSoilType).
inline std::string SheetSoilType(const CSoilSetting* soils, const std::string& soilName, const std::string& symbol) {
  return soils ? soils->DrawTypeOf(soilName, symbol) : FallbackSoilType(soilName, symbol);
}
