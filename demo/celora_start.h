// celora_start: how Celora starts the library and where its messages for the user go. In a
// window they are message boxes, the halting report of a failure included; a program drawing
// its picture off-screen has nobody to answer a box, so it writes them to standard error.
#pragma once

namespace sorvel {

enum class CeloraOutput { kWindow, kPicture };

// The library's modules, the datasets' and the file dataset's, dates with their century, then
// the messages' route.
void StartCelora(CeloraOutput output);

}  // namespace sorvel
