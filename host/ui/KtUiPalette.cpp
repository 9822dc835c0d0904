/*
 * A palette is one page of a palette set: a named widget whose name is also its tab text, kept in
 * step through the nearest enclosing set, with a hook that runs when the program shows or hides
 * it.
 */
#include "KtUiPaletteSet.h"

#include <QHideEvent>
#include <QShowEvent>

CJdUiPalette::CJdUiPalette(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {}

void CJdUiPalette::setName(const QString& name) {
    name_ = name;
    if (CJdUiPaletteSet* set = paletteSet())
        set->paletteRenamed(this);
}

CJdUiPaletteSet* CJdUiPalette::paletteSet() const {
    // A tab widget puts its pages inside its own stacked widget, so the set is searched up the
    // whole parent chain rather than taken from the direct parent.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* set = qobject_cast<CJdUiPaletteSet*>(w))
            return set;
    return nullptr;
}

void CJdUiPalette::onPaletteShown(bool) {}

void CJdUiPalette::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        onPaletteShown(true);
}

void CJdUiPalette::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        onPaletteShown(false);
}
