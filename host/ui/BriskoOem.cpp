// The product's name and icon as the host shows them.

#include "KtUiOem.h"

#include "BriskoSettings.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon GetOemAppIcon() {
    // Drawn from the SVG at the usual icon sizes, so that no image plugin is needed. The
    // icon is kept for the whole run and never destroyed: its pixmaps must not outlive the
    // application object's graphics system at exit.
    static const QIcon* icon = new QIcon([] {
        QIcon result;
        QSvgRenderer svg(QStringLiteral(":/brisko/brisko.svg"));
        if (!svg.isValid())
            return result;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pix(size, size);
            pix.fill(Qt::transparent);
            QPainter p(&pix);
            svg.render(&p);
            p.end();
            result.addPixmap(pix);
        }
        return result;
    }());
    return *icon;
}

const char* GetOemProductName() {
    static const std::string name = briskoHostServices()->productName();
    return name.c_str();
}
