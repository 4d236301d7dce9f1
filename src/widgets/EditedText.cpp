#include "widgets/EditedText.h"

#include "QmdVorma/ShownText.h"

QString EditedText::show(const QString &stored)
{
    m_stored = stored;
    m_shown = ShownText::bounded(stored);
    return m_shown;
}

QString EditedText::stored(const QString &now) const
{
    if (now == m_shown)
        return m_stored;
    m_stored = edited(m_stored, m_shown, now);
    m_shown = now;
    return m_stored;
}

std::pair<int, int> EditedText::alikeEnds(const QString &before, const QString &after)
{
    const int shorter = qMin(before.size(), after.size());
    int prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix
           && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    return {prefix, suffix};
}

QString EditedText::edited(const QString &stored, const QString &shown, const QString &now)
{
    const auto [prefix, suffix] = alikeEnds(shown, now);
    const int editEnd = shown.size() - suffix;

    // Where the shown characters lie in the stored text, each at the first
    // place it can: dropped characters lie after the one they follow.
    int editStartInStored = stored.size();
    int editEndInStored = stored.size();
    int at = 0;
    for (int i = 0; i < shown.size(); ++i, ++at) {
        while (at < stored.size() && stored.at(at) != shown.at(i))
            ++at;
        if (at == stored.size())
            return now;
        if (i == prefix)
            editStartInStored = at;
        if (i == editEnd)
            editEndInStored = at;
    }
    QString result = stored.left(editStartInStored);
    result += QStringView(now).mid(prefix, now.size() - suffix - prefix);
    result += QStringView(stored).mid(editEndInStored);
    return result;
}
