// The linetype chooser: the drawing's linetypes, loading more from a linetype file, and
// the chooser as the host application service shows it.

#include "BriskoLinetypeDialog.h"
#include "BriskoQtUiService.h"
#include "BriskoSettings.h"
#include "BriskoUiService.h"
#include "KtDbDatabase.h"
#include "KtDbLinetypeTableRecord.h"
#include "KtEdInput.h"
#include "DialogDriver.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Collects what the editor prints.
class PrintedText : public KtEdOutputSink {
public:
    PrintedText() { previous_ = ktedSetOutputSink(this); }
    ~PrintedText() override { ktedSetOutputSink(previous_); }
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    KtEdOutputSink* previous_ = nullptr;
};

QStringList listed(QWidget& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>("linetypeList");
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

void select(QWidget& dialog, const QString& name) {
    auto* list = dialog.findChild<QTreeWidget*>("linetypeList");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            list->setCurrentItem(list->topLevelItem(i));
}

std::vector<double> dashesOf(KtDbDatabase& db, const char* name) {
    KtDbLinetypeTable* table = nullptr;
    EXPECT_EQ(ktdbOpenObject(table, db.linetypeTableId(), KtDb::kForRead), Morv::eOk);
    KtDbLinetypeTableRecord* rec = nullptr;
    std::vector<double> dashes;
    if (table->getAt(name, rec, KtDb::kForRead) == Morv::eOk) {
        for (int i = 0; i < rec->numDashes(); ++i)
            dashes.push_back(rec->dashLengthAt(i));
        rec->close();
    }
    table->close();
    return dashes;
}

} // namespace

TEST(LinetypeDialog, ListsTheDrawingsLinetypesAndGivesTheChosenOne) {
    KtDbDatabase db;
    KtDbObjectId axis;
    ASSERT_EQ(
        briskoLoadLinetype(&db, {"Axis", "Axis line", {1.25, -0.25, 0.25, -0.25}}, false, &axis),
        Morv::eOk);
    BriskoLinetypeDialog dialog(&db, db.continuousLinetype());
    // ByLayer and ByBlock stand for another object's linetype: not a choice here.
    EXPECT_EQ(listed(dialog), (QStringList{"Continuous", "Axis"}));
    EXPECT_EQ(dialog.chosen(), db.continuousLinetype());
    auto* list = dialog.findChild<QTreeWidget*>("linetypeList");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "Axis line");
    select(dialog, "Axis");
    EXPECT_EQ(dialog.chosen(), axis);

    // Without a starting linetype nothing is chosen and OK waits for a choice.
    BriskoLinetypeDialog none(&db, KtDbObjectId());
    EXPECT_TRUE(none.chosen().isNull());
    auto* ok = none.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    select(none, "Continuous");
    EXPECT_TRUE(ok->isEnabled());
}

TEST(LinetypeDialog, LoadBringsTheFilesLinetypesIntoTheDrawing) {
    KtDbDatabase db;
    ASSERT_EQ(briskoLoadLinetype(&db, {"GOOD_DASH", "Old", {3, -3}}, false), Morv::eOk);
    BriskoScriptedUiService script;
    BriskoUiServiceScope scope(&script);
    script.answerFile(BRISKO_FIXTURES "/ui/mixed.lin");
    script.answerMessage(IDNO); // GOOD_DASH is there already: keep it
    BriskoLinetypeDialog dialog(&db, KtDbObjectId());
    whenModal<BriskoLinetypeLoadDialog>([](BriskoLinetypeLoadDialog* picker) {
        auto* list = picker->findChild<QListWidget*>("definitionList");
        EXPECT_EQ(list->count(), 2);
        list->selectAll();
        picker->accept();
    });
    PrintedText printed;
    dialog.load();

    EXPECT_EQ(listed(dialog), (QStringList{"Continuous", "GOOD_DASH", "Trailing"}));
    QTreeWidgetItem* current = dialog.findChild<QTreeWidget*>("linetypeList")->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "Trailing");
    EXPECT_EQ(dashesOf(db, "Trailing"), (std::vector<double>{1.0, -0.5}));
    EXPECT_EQ(dashesOf(db, "GOOD_DASH"), (std::vector<double>{3, -3}));
    ASSERT_EQ(script.requests().size(), 2u);
    EXPECT_EQ(script.requests()[0].file.initialFolder, briskoSupportFolder());
    EXPECT_NE(script.requests()[0].file.filter.find("*.lin"), std::string::npos);
    EXPECT_NE(script.requests()[1].text.find("GOOD_DASH"), std::string::npos);
    // What could not be loaded is told on the command line.
    EXPECT_NE(printed.text().find("WITH_TEXT: shapes and text in a pattern are not supported"),
              std::string::npos);

    // Reloading replaces the pattern; Cancel stops before the rest.
    BriskoLinetypeFile file =
        BriskoLinetypeFile::parse("*GOOD_DASH,New\nA,0.5,-0.25\n"
                                  "*Trailing,Again\nA,2,-2\n*FRESH\nA,1,-1\n");
    script.answerMessage(IDYES);
    script.answerMessage(IDCANCEL);
    EXPECT_EQ(dialog.loadDefinitions(file.linetypes), 1);
    EXPECT_EQ(dashesOf(db, "GOOD_DASH"), (std::vector<double>{0.5, -0.25}));
    EXPECT_EQ(dashesOf(db, "Trailing"), (std::vector<double>{1.0, -0.5}));
    EXPECT_TRUE(dashesOf(db, "FRESH").empty());
    EXPECT_FALSE(listed(dialog).contains("FRESH"));

    // A cancelled file dialog loads nothing.
    script.answerCancel(BriskoScriptedUiService::Kind::FileDialog);
    dialog.load();
    EXPECT_EQ(listed(dialog).size(), 3);
}

TEST(LinetypeDialog, HostServiceShowsTheChooser) {
    KtDbDatabase db;
    KtDbObjectId dots;
    ASSERT_EQ(briskoLoadLinetype(&db, {"Dots", "Dots", {0, -0.25}}, false, &dots), Morv::eOk);
    BriskoUiServiceScope scope(briskoInstallQtUiService());
    whenModal<BriskoLinetypeDialog>([](BriskoLinetypeDialog* d) {
        select(*d, "Dots");
        d->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
    KtDbObjectId chosen;
    EXPECT_EQ(briskoMainAppService()->chooseLinetype(&db, db.continuousLinetype(), chosen),
              kRtNorm);
    EXPECT_EQ(chosen, dots);

    whenModal<BriskoLinetypeDialog>([](BriskoLinetypeDialog* d) { d->reject(); });
    chosen = KtDbObjectId();
    EXPECT_EQ(briskoMainAppService()->chooseLinetype(&db, dots, chosen), kRtCan);
    EXPECT_TRUE(chosen.isNull());
}

TEST(LinetypeDialog, PatternPictureFollowsTheDashes) {
    struct Case {
        std::vector<double> dashes;
        int x;
        bool drawn;
    } cases[] = {
        // A dash of one unit is 24 pixels long and so is the gap after it.
        {{1, -1}, 5, true},
        {{1, -1}, 30, false},
        {{1, -1}, 55, true},
        // Twice the length shows twice as long.
        {{2, -2}, 40, true},
        {{2, -2}, 55, false},
        // A pattern too long for the picture is fitted to repeat in it.
        {{10, -10}, 35, true},
        {{10, -10}, 60, false},
        {{10, -10}, 85, true},
        // No dashes: a solid line.
        {{}, 0, true},
        {{}, 119, true},
    };
    for (const Case& c : cases) {
        QImage image =
            BriskoLinetypeDialog::patternPixmap(c.dashes, QSize(120, 12), Qt::black).toImage();
        EXPECT_EQ(image.pixelColor(c.x, 6).alpha() != 0, c.drawn)
            << c.dashes.size() << " dashes at " << c.x;
    }

    // Kept for a person to look at: the chooser with the shipped linetypes.
    KtDbDatabase db;
    BriskoLinetypeFile file;
    std::string error;
    ASSERT_TRUE(BriskoLinetypeFile::read(BRISKO_SUPPORT_DIR "/brisko.lin", file, error));
    for (const BriskoLinetypeDef& def : file.linetypes)
        ASSERT_EQ(briskoLoadLinetype(&db, def, false), Morv::eOk);
    BriskoLinetypeDialog dialog(&db, db.continuousLinetype());
    dialog.show();
    dialog.grab().save("/tmp/brisko-linetype-dialog.png");
}
