#ifndef INSPECTOR_INSPECTEDWINDOW_H
#define INSPECTOR_INSPECTEDWINDOW_H

#include "Qmd/Qmd.h"

class QmdVormaController;

// What the inspector needs of the document window it follows. The window
// also emits the signal elementSelectionChanged() whenever its canvas
// selection changes, and openEditsWriteRequested() before it saves, undoes
// or redoes, or closes, when the field being edited writes what was typed
// in it; the inspector connects to them by name.
class InspectedWindow
{
public:
    virtual ~InspectedWindow();

    virtual QmdVormaController *controller() const = 0;
    virtual QmdItemIdSet selectedElementIds() const = 0;
};

#endif
