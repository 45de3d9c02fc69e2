// Celora's start-up.
#include "demo/celora_start.h"

#include <cstdio>

#include "components/usvfds.h"
#include "dates/TimeDate.h"
#include "engine/lifecycle.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

TModalResult WriteToStandardError(const MessageRequest& request) {
  std::fprintf(stderr, "celora: %s\n", request.text.c_str());
  std::fflush(stderr);
  return CancellingAnswer(request.buttons);
}

}  // namespace

void StartCelora(CeloraOutput output) {
  StartSorvel();
  StartFileDatasets();
  // The films run from the 1920s on: their years are shown with the century, in the order the
  // platform's own date format gives.
  date_settings.CenturyOn = true;
  SetDateFormat(date_settings.DateFormatCode);
  if (output == CeloraOutput::kWindow) {
    InstallMessageBoxHaltReporter();
  } else {
    SetMessageService(WriteToStandardError);
  }
}

}  // namespace sorvel
