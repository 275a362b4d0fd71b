// The database's display settings in words, for qadb schema, qadb info, qadb_fields and the
// spreadsheet's field sheet. Portable.
#pragma once

#include <string>

#include "host/database/database_schema.h"

namespace qadb::host {

// The currency symbol's byte in the output's character set ("" for none).
template <typename Transcoder>
std::string CurrencySymbol(const DisplaySettings &settings, const Transcoder &transcoder) {
  if (settings.currencySymbol == 0) return "";
  return transcoder.Convert(std::string(1, static_cast<char>(settings.currencySymbol)));
}

// The date format as a pattern ("MM/DD/YYYY", "Mon D, YYYY", "YYYY-MM-DD").
std::string DatePattern(uint8_t dateFormat);
// "12-hour (1:45 pm)", "24-hour (13:45)", "24-hour with '.' (13.45)".
std::string TimeWords(uint8_t timeFormat);
// "'$' before, 2 decimals" and the like; `symbol` already in the output's character set.
std::string MoneyWords(const DisplaySettings &settings, const std::string &symbol);
// How one field's values are shown: the setting that applies to its type ("" for text).
std::string DisplayWords(const FieldFormat &format, const DisplaySettings &settings,
                         const std::string &symbol);

}  // namespace qadb::host
