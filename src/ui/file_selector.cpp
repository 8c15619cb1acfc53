/*
 * Lets the user pick a file of a directory from a window that shows the names in pages.
 * GetFilename collects the names once, then loops: BuildPage lays out a page between two paging
 * entries, and SelectItem returns the choice. A paging entry turns the page; any other choice ends
 * the loop.
 */
#include "ui/file_selector.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/program_state.h"
#include "console/console_language.h"
#include "dos/dos_find.h"
#include "ui/select_item.h"
#include "ui/window_stack.h"

namespace {

constexpr const char* kPrevious = "前の一覧";
constexpr const char* kNext = "次の一覧";

// The names point into the pool that GetFilename owns, so they are valid only as long as it is.
struct NameTable {
  const char* names[kFileSelectorNames];
  int count = 0;
};

// Fills the pool and the table with the plain files of dir, in directory order, up to
// the first name that fits in neither.
void FindNames(const char* dir, char* pool, NameTable& table) {
  // The mask is joined on directly, so dir must already end in its separator.
  const std::string pattern = std::string(dir) + "*.*";
  size_t used = 0;
  dos::FindBlock block;
  for (int r = dos::findfirst(pattern.c_str(), &block, dos::kFindVisible); r == 0; r = dos::findnext(&block)) {
    if (block.attrib & dos::kAttrDirectory) continue;
    const size_t size = std::strlen(block.name) + 1;
    if (used + size > kFileSelectorPool || table.count == kFileSelectorNames) return;
    std::memcpy(pool + used, block.name, size);
    table.names[table.count++] = pool + used;
    used += size;
  }
}

// The item list of page: "前の一覧", its names, "次の一覧", null. Returns the number of
// names on the page.
int BuildPage(const NameTable& table, int page, const char* (&items)[kFileSelectorPage + 3]) {
  int n = 0;
  items[0] = host::Translate(kPrevious);
  for (int i = page * kFileSelectorPage; i < table.count && n < kFileSelectorPage; ++i) items[1 + n++] = table.names[i];
  items[1 + n] = host::Translate(kNext);
  items[2 + n] = nullptr;
  return n;
}

}  // namespace

int16_t GetFilename(const char* dir, char* result) {
  std::unique_ptr<char[]> pool(new (std::nothrow) char[kFileSelectorPool]);
  if (!pool) return -1;
  NameTable table;
  FindNames(dir, pool.get(), table);

  const std::string title = std::string(host::Translate("ファイル選択[")) + dir + "]";
  const WindowNo w = OpenWindow(title.c_str(), 12, 20, 2, 61, 24, 7, DefaultHelpLine);
  if (w < 0) return -1;

  // Rounds up without adding a page when the last one is full: kFileSelectorPage names give page
  // 0, one more gives page 1.
  const int last_page = table.count == 0 ? 0 : (table.count - 1) / kFileSelectorPage;
  int page = 0;
  const char* items[kFileSelectorPage + 3];
  int on_page = BuildPage(table, page, items);
  int k;
  for (;;) {
    k = SelectItem(w, items, 0, 0);
    if (SaveWindow(w) < 0 || k < 0) FatalError("内部エラー(GetFilename)");
    if (k == 1) {
      if (--page < 0) page = last_page;
    } else if (k == on_page + 2) {
      if (++page > last_page) page = 0;
    } else {
      break;
    }
    on_page = BuildPage(table, page, items);
  }
  CloseWindow(w);
  if (k == 0) return 0;
  // Choice 2 is the first name of the page, hence the 2 taken off. result must have room for the
  // name and its null.
  std::strcpy(result, table.names[page * kFileSelectorPage + k - 2]);
  return 1;
}
