// The built-in resource lines that sit below every resource file.
#pragma once

#include <string>
#include <vector>

// The viewer's own fallback lines (accelerators, translations, glyph looks, help file).
const std::vector<std::string>& viewerFallbackLines();
// The outline library's fallback lines.
const std::vector<std::string>& outlineFallbackLines();
