// A message put after a prefix and a colon reads on as one Russian sentence: "Не удалось
// импортировать Word: в документе Word есть комментарий…", the message's first word in lower case
// unless it is a name or an abbreviation.
#pragma once

#include <QString>

namespace morvane {

// `message` as it reads after a colon: its first letter in lower case when it opens an ordinary
// Russian word (a capital Cyrillic letter alone, or before a small letter). A Latin word (Word,
// PDF, GigaChat, a system's own English text) and a word in capitals (ZIP, ИИ) stay as they are.
QString continuedAfterColon(const QString &message);

// `prefix`, a colon, a space and `message` continued (see continuedAfterColon).
QString afterColon(const QString &prefix, const QString &message);

} // namespace morvane
