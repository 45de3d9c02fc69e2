// ansi_text: the one place where the library's text (Windows-1252 bytes in std::string) meets Qt's
// Unicode strings. Everything shown is converted at the last step; everything typed comes back
// through here, and a character the code page lacks becomes "?".
#pragma once

#include <QString>
#include <string>

namespace sorvel {

QString AnsiToQString(const std::string& text);
std::string QStringToAnsi(const QString& text);

}  // namespace sorvel
