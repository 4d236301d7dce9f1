#ifndef WIDGETS_EDITEDTEXT_H
#define WIDGETS_EDITEDTEXT_H

#include <QString>

#include <utility>

// A stored text seen through an editor that shows less of it: the marks
// beyond the bound (ShownText), or what the editor itself drops (a line
// editor's maximum length, a carriage return before a line feed). The
// editor edits the stored text: an editor left as it was stands for the
// stored text whole, and an edit replaces only what it changed, so
// the marks the editor never showed stay with the letter that carries
// them, unless the edit takes the last mark shown before them.
class EditedText
{
public:
    // What the editor is to show of `stored`.
    QString show(const QString &stored);
    // What the editor holds once given that text.
    void setShown(const QString &shown) { m_shown = shown; }
    // The stored text that the editor's text `now` stands for.
    QString stored(const QString &now) const;

    // The stored text with the edit that made `now` of `shown` made to it;
    // `now` itself where `shown` is not what remains of `stored` with some
    // of its characters dropped.
    static QString edited(const QString &stored, const QString &shown, const QString &now);
    // How many characters `before` and `after` start with alike, and how
    // many they then end with alike: what lies between is the edit.
    static std::pair<int, int> alikeEnds(const QString &before, const QString &after);

private:
    // Each reading starts from the last, so that edits in several places
    // each keep the marks around them.
    mutable QString m_stored;
    mutable QString m_shown;
};

#endif
