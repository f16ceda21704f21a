// Dates as the user reads them: a DOS date-time in the date order of the
// console settings, with the locale's separator.
#pragma once

#include <cstdint>
#include <string>

namespace qarvo {

std::string dateText(uint32_t dosDateTime);
// The same in the given order (2 month-day-year, 3 day-month-year, 4
// year-month-day) with the given separator.
std::string formatDosDate(uint32_t dosDateTime, int dateOrder, char separator);

}  // namespace qarvo
