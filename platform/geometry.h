// The text screen's geometry, the one place of its numbers: 80 columns, and the status bar's
// rows at the top, above the window the session writes in, while the bar is on.
#pragma once

namespace geometry {

constexpr int kColumns = 80;
constexpr int kStatusBarRows = 2;

constexpr int BarRows(bool barOn) { return barOn ? kStatusBarRows : 0; }
constexpr int FirstWindowRow(bool barOn) { return BarRows(barOn) + 1; }  // the row below the bar

}  // namespace geometry
