// Built-in defaults of the adjustment preferences, until the settings layer installs its own.
#include "engine/adjust/adjust_settings.h"

namespace {
AdjustSettingsProvider gProvider = nullptr;
}

AdjustSettings adjustSettings() { return gProvider ? gProvider() : AdjustSettings{}; }

void setAdjustSettingsProvider(AdjustSettingsProvider provider) { gProvider = provider; }
