// Option handlers: each applies one option (or its minus form, told apart by
// the row id) to the job options. They return 0, or 5 for a bad value.
#pragma once

#include <cstdint>

#include "cli/options.h"

namespace qarvo {

class JobOptions;

#define QARVO_HANDLER(name) int name(JobOptions& job, const char* text, OptionId id, int* count)
QARVO_HANDLER(handleAdd);
QARVO_HANDLER(handleExtract);
QARVO_HANDLER(handleView);
QARVO_HANDLER(handleConfiguration);
QARVO_HANDLER(handleCommand);
QARVO_HANDLER(handleHelp);
QARVO_HANDLER(handlePrint);
QARVO_HANDLER(handleVersion);
QARVO_HANDLER(handleFlag);
QARVO_HANDLER(handleDate);
QARVO_HANDLER(handleAttributes);
QARVO_HANDLER(handleMask);
QARVO_HANDLER(handleTimes);
QARVO_HANDLER(handleAuthenticity);
QARVO_HANDLER(handleComment);
QARVO_HANDLER(handleDirectories);
QARVO_HANDLER(handlePath);
QARVO_HANDLER(handleRecurse);
QARVO_HANDLER(handleDclImplode);
QARVO_HANDLER(handleSpecList);
QARVO_HANDLER(handleLevel);
QARVO_HANDLER(handleHeader);
QARVO_HANDLER(handleCharacter);
QARVO_HANDLER(handleLocale);
QARVO_HANDLER(handleMore);
QARVO_HANDLER(handleMove);
QARVO_HANDLER(handleNameSfx);
QARVO_HANDLER(handleOverwrite);
QARVO_HANDLER(handlePassword);
QARVO_HANDLER(handleSfx);
QARVO_HANDLER(handleShortName);
QARVO_HANDLER(handleSilent);
QARVO_HANDLER(handleSort);
QARVO_HANDLER(handleTemp);
QARVO_HANDLER(handleVolume);
QARVO_HANDLER(handleZipDate);
#undef QARVO_HANDLER

// A date value of -after= or -before= (6 or 8 digits in the job's date
// order) as a DOS date-time with time 0; returns 0, or 5 for a bad date.
int parseDateValue(const char* value, int dateOrder, uint32_t* date);

}  // namespace qarvo
