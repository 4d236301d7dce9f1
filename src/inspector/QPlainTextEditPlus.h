#ifndef INSPECTOR_QPLAINTEXTEDITPLUS_H
#define INSPECTOR_QPLAINTEXTEDITPLUS_H

#include "inspector/StoredPlainTextEdit.h"

// A plain-text editor whose text is written to the document once the user
// is done with it, as a line editor's is, rather than on every keystroke.
// Its `plainText` property, the one bindings use, is the stored text (see
// StoredPlainTextEdit). Once written, what was typed is the document's to
// undo.
class QPlainTextEditPlus : public StoredPlainTextEdit
{
    Q_OBJECT

public:
    explicit QPlainTextEditPlus(QWidget *parent = nullptr);

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

#endif
