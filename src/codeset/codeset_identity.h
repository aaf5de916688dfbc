// Whether two codeset names stand for the same codeset, as iconv and the C
// library see it: "KOI8-R" and "koi8r", "EUC-JP" and "eucJP", "GB2312" and
// "EUC-CN", "CP1251" and "WINDOWS-1251". Names are compared first as the C
// library compares them (letters and digits only, case ignored); names that
// differ so are the same codeset when iconv converts every byte and a text of
// many scripts alike through both.
#pragma once

#include <string>

namespace ttyxlat {

// "KOI8-R" -> "koi8r", "UTF-8" -> "utf8": letters lowered, all but letters
// and digits dropped.
std::string normalized_codeset_name(const std::string& name);

bool same_codeset(const std::string& first, const std::string& second);

}  // namespace ttyxlat
