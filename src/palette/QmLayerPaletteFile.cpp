/*
 * Keeps a palette set's state as the attributes of a LayerPalette element in an XML file in the
 * user settings folder. Restore docks the set on the left when the file cannot be read. Save keeps
 * the rest of the file and replaces the element's attributes. It writes through QSaveFile, so a
 * failed write leaves the old file in place.
 */
#include "palette/QmLayerPaletteFile.h"

#include "BriskoSettings.h"
#include "KtUiPaletteSet.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr const char* kFileName = "LayerPaletteSet.xml";
constexpr const char* kElement = "LayerPalette";

bool load(QDomDocument& doc, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return static_cast<bool>(doc.setContent(&file));
}

bool isPaletteElement(const QDomElement& e) {
    // The tag name matches regardless of case.
    return e.tagName().compare(QLatin1String(kElement), Qt::CaseInsensitive) == 0;
}

// The first element of that name in document order, the root included.
QDomElement findElement(const QDomElement& from) {
    // A depth-first search that checks each element before its children.
    if (from.isNull() || isPaletteElement(from))
        return from;
    for (QDomElement child = from.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        QDomElement found = findElement(child);
        if (!found.isNull())
            return found;
    }
    return {};
}

} // namespace

QString qmLayerPaletteFilePath() {
    const QString folder = QString::fromStdString(briskoHostServices()->userSettingsFolder());
    return QDir(folder).filePath(QLatin1String(kFileName));
}

bool qmRestoreLayerPaletteSet(CJdUiPaletteSet& set, const QString& path) {
    QDomDocument doc;
    if (!load(doc, path)) {
        // Covers a missing file and one that cannot be parsed.
        set.dockTo(CJdUiPaletteSet::kDockBarLeft);
        return false;
    }
    // A null element makes the palette set dock on the left.
    return set.restoreState(findElement(doc.documentElement()));
}

bool qmSaveLayerPaletteSet(const CJdUiPaletteSet& set, const QString& path) {
    QDomDocument doc;
    // An unreadable or empty file starts over with a declaration and a LayerPalette root, which
    // becomes the element written to.
    if (!load(doc, path) || doc.documentElement().isNull()) {
        doc = QDomDocument();
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        doc.appendChild(doc.createElement(QLatin1String(kElement)));
    }
    QDomElement element = findElement(doc.documentElement());
    if (element.isNull())
        element = doc.documentElement()
                      .appendChild(doc.createElement(QLatin1String(kElement)))
                      .toElement();
    // What an older state wrote and this one leaves out must not come back.
    while (element.attributes().count() > 0)
        element.removeAttributeNode(element.attributes().item(0).toAttr());
    set.saveState(element);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Written with an indent of 2.
    const QByteArray text = doc.toByteArray(2);
    // A short write returns without commit, so QSaveFile discards the new text.
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}
