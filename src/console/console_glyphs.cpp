/*
 * Walks the row from left to right, joining two neighbouring cells only when both their flags and
 * their bytes fit, and reduces each other cell to one byte.
 */
#include "console/console_glyphs.h"

#include "text/controls.h"
#include "text/sjis.h"

namespace host {

namespace {

constexpr bool Printable(unsigned char c) { return c < 0x80 ? !text::IsControlByte(c) : sjis::IsHalfWidthKana(c); }

}  // namespace

void ShowRow(const conio::Cell* row, ShownCell* out) {
  for (int x = 0; x < conio::kScreenWidth; ++x) {
    const auto byte = static_cast<unsigned char>(row[x].ch & 0xFF);
    if ((row[x].ch & conio::kLeadHalf) && x + 1 < conio::kScreenWidth && (row[x + 1].ch & conio::kTrailHalf)) {
      const auto trail = static_cast<unsigned char>(row[x + 1].ch & 0xFF);
      if (sjis::IsLead(byte) && sjis::IsTrail(trail)) {
        out[x] = ShownCell{ShownCell::kLeft, byte, trail, row[x].attr};
        out[x + 1] = ShownCell{ShownCell::kRight, byte, trail, row[x].attr};
        ++x;
        continue;
      }
    }
    // A half without its partner is blanked even if its byte is printable alone: a stray trail
    // byte 41h would otherwise show as 'A'.
    const bool half = row[x].ch & (conio::kLeadHalf | conio::kTrailHalf);
    const unsigned char shown = half || !Printable(byte) ? static_cast<unsigned char>(' ') : byte;
    out[x] = ShownCell{ShownCell::kSingle, shown, 0, row[x].attr};
  }
}

}  // namespace host
