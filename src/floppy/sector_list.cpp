#include "floppy/internal/sector_list.h"

#include <algorithm>

namespace host {

void AssembleSectors(std::span<const uint8_t> file, std::vector<ListedSector>& sectors, FloppyImage& out) {
  std::stable_sort(sectors.begin(), sectors.end(), [](const ListedSector& a, const ListedSector& b) {
    return a.c != b.c ? a.c < b.c : a.h != b.h ? a.h < b.h : a.r < b.r;
  });
  out.sectors.clear();
  for (const ListedSector& s : sectors) {
    if (s.fill >= 0) {
      out.sectors.insert(out.sectors.end(), s.size, static_cast<uint8_t>(s.fill));
      continue;
    }
    if (s.at > file.size() || file.size() - s.at < s.size) break;
    out.sectors.insert(out.sectors.end(), file.begin() + static_cast<ptrdiff_t>(s.at),
                       file.begin() + static_cast<ptrdiff_t>(s.at + s.size));
  }
}

}  // namespace host
