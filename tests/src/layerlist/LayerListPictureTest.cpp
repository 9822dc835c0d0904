// A picture of the layer list over the sample drawing, every column shown. It is written
// where BRISKO_LAYER_LIST_PICTURE names a file (README: "Pictures of the layer list").

#include "LayerListFixture.h"
#include "controls/QmLayerListCtrl.h"
#include "layers/QmLayerSortOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace {

using namespace QmLayerColumn;

struct LayerListPicture : LayerListFixture {};

TEST_F(LayerListPicture, ShowsEveryColumnOfTheSampleDrawing) {
    KtApDocument* doc = nullptr;
    ASSERT_EQ(ktDocManagerPtr()->openDocument(doc, std::string(BRISKO_FIXTURES) +
                                                       "/../../samples/floorplan.dxf"),
              Morv::eOk);
    db = doc->database();
    refresh();
    ASSERT_GT(manager->Snapshot().size(), 10u);

    QmLayerListCtrl list;
    std::vector<QmLayerListModel::ColumnSpec> columns = allColumns();
    const int widths[] = {24, 150, 30, 46, 38, 96, 90, 110, 80, 36, 90, 66, 120};
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].width = widths[i];
    list.attach(&manager->Snapshot(), columns);
    list.setCurrentLayer(db->clayer());
    list.fill(manager->GetEntries(), false);
    // Long enough for every row, wide enough for every column.
    int width = 2 * list.frameWidth();
    for (int s = 0; s < list.layerModel().columnCount(); ++s)
        width += list.columnWidth(s);
    const int rows = list.layerModel().rowCount();
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.resize(width, list.horizontalHeader()->height() + rows * list.rowHeight(0) +
                           2 * list.frameWidth());
    list.selectOnly(2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    const QImage picture = list.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // Every column is in view and every icon column paints an icon in its first row.
    for (int s = 0; s < list.layerModel().columnCount(); ++s) {
        const QRect r = list.visualRect(list.layerModel().index(0, s));
        EXPECT_LE(r.right(), list.viewport()->width()) << "column " << s;
        const int id = list.layerModel().columnId(s);
        if (list.layerModel().index(0, s).data(QmLayerListRole::kImage).isValid()) {
            const QImage cell = list.viewport()->grab(r).toImage();
            int inked = 0;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width(); ++x)
                    inked += cell.pixelColor(x, y) != cell.pixelColor(0, 0);
            EXPECT_GT(inked, 10) << "no icon in column " << id;
        }
    }
    if (const char* out = std::getenv("BRISKO_LAYER_LIST_PICTURE")) {
        const QString path = QString::fromLocal8Bit(out);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(picture.save(path, "PNG")) << out;
    }
}

} // namespace
