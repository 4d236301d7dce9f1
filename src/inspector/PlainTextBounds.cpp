#include "inspector/PlainTextBounds.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace {

// The most a character adds: shaped, and starting a run by its script and
// by its direction, or an explicit direction mark.
constexpr int MaxCharacterWork = PlainTextBounds::OtherCharacterWork + 2 * PlainTextBounds::RunWork;
static_assert(MaxCharacterWork >= PlainTextBounds::TabWork && MaxCharacterWork >= PlainTextBounds::LineSeparatorWork,
              "no character adds more");

// The runs Qt shapes apart within a paragraph, found as its characters
// come: a change of script between characters of a script of their own
// (not marks, digits or punctuation, which join their neighbours), and a
// change of direction where right-to-left text is involved, numbers in it
// included.
class Runs
{
public:
    // The work the character adds by starting runs.
    int add(uint ucs4)
    {
        int added = 0;
        const QChar::Script script = QChar::script(ucs4);
        if (script > QChar::Script_Common && script != m_script) {
            if (m_script != QChar::Script_Unknown)
                added += PlainTextBounds::RunWork;
            m_script = script;
        }
        Direction direction = None;
        switch (QChar::direction(ucs4)) {
        case QChar::DirL: direction = Left; break;
        case QChar::DirR:
        case QChar::DirAL: direction = Right; break;
        case QChar::DirEN:
        case QChar::DirAN: direction = Number; break;
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return added + 2 * PlainTextBounds::RunWork;
        default: return added;
        }
        if (m_previous != None && direction != m_previous
            && (direction == Right || m_previous == Right || m_strong == Right))
            added += PlainTextBounds::RunWork;
        m_previous = direction;
        if (direction != Number)
            m_strong = direction;
        return added;
    }

private:
    enum Direction { None, Left, Right, Number };

    QChar::Script m_script = QChar::Script_Unknown;
    Direction m_previous = None;
    Direction m_strong = None;
};

bool isParagraphBreak(ushort c)
{
    return c == '\n' || c == '\r' || c == QChar::ParagraphSeparator;
}

} // namespace

qint64 PlainTextBounds::work(QStringView text, qint64 limit)
{
    qint64 work = 0;
    Runs runs;
    const int size = text.size();
    for (int i = 0; i < size && work <= limit; ++i) {
        const ushort c = text[i].unicode();
        if (c == '\t') {
            work += TabWork;
        } else if (isParagraphBreak(c)) {
            // CR LF is one break.
            if (c != '\r' || i + 1 == size || text[i + 1] != QLatin1Char('\n'))
                work += ParagraphWork;
            runs = Runs();
        } else if (c == QChar::LineSeparator) {
            work += LineSeparatorWork;
        } else {
            uint ucs4 = c;
            if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate())
                ucs4 = QChar::surrogateToUcs4(c, text[++i].unicode());
            work += (c >= 0x20 && c < 0x7F ? 1 : OtherCharacterWork) + runs.add(ucs4);
        }
    }
    return work;
}

bool PlainTextBounds::hasLongUnbrokenRun(const QString &text)
{
    if (qint64(text.size()) * MaxCharacterWork <= LongestUnbrokenRun)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int from = 0;
    for (int to = breaks.toNextBoundary(); to > 0; from = to, to = breaks.toNextBoundary()) {
        if (qint64(to - from) * MaxCharacterWork > LongestUnbrokenRun
            && work(QStringView(text).mid(from, to - from), LongestUnbrokenRun) > LongestUnbrokenRun)
            return true;
    }
    return false;
}

bool PlainTextBounds::hasLongUnbrokenRun(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (qint64(block.length()) * MaxCharacterWork > LongestUnbrokenRun && hasLongUnbrokenRun(block.text()))
            return true;
    }
    return false;
}
