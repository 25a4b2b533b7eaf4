// How many terminal-like columns UTF-8 text takes: East Asian wide and fullwidth characters
// take two, every other character one. The outline pads and cuts its names by this, and its
// text pane gives a wide character two cells, so that columns stay under their headings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Columns of one character: 2 for East Asian wide and fullwidth ones, else 1.
unsigned kgCharColumns(char32_t c);
// Columns of UTF-8 text; a byte that is not valid UTF-8 counts as one column, as the text
// pane shows it as one character.
std::size_t kgDisplayWidth(std::string_view utf8);
// The longest beginning (or end) of the text, whole characters only, that fits in `columns`.
std::string_view kgLeadingColumns(std::string_view utf8, std::size_t columns);
std::string_view kgTrailingColumns(std::string_view utf8, std::size_t columns);
