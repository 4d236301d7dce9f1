#include "Qmd/QmdQuote.h"

QString QmdQuote::elided(const QString &text)
{
    if (text.size() <= MaxLength)
        return text;
    int head = MaxLength / 2;
    if (text.at(head - 1).isHighSurrogate())
        --head;
    int tail = MaxLength - 1 - MaxLength / 2;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}
