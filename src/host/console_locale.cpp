#include "host/console_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace host {

bool LocaleIsUtf8() {
  static const bool utf8 = [] {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const bool yes = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    freelocale(loc);
    return yes;
  }();
  return utf8;
}

}  // namespace host
