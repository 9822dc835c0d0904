/*
 * Checks per-viewport overrides of colour, linetype, line weight, plot style and transparency on
 * the Walls layer of LayoutDrawing, which already gives vp2 a colour override and vp3 a line
 * weight override. onWalls runs a change on the layer opened for write, record fetches the data of
 * one xrecord from the layer's extension dictionary, and text renders tags as "code value" lines
 * so stored records can be compared whole. The tests cover reading with and without overrides, the
 * stored form, survival through a save, removal, the clean-up after an erased viewport and inputs
 * that are refused.
 */
#include "KtDbDictionary.h"
#include "LayoutDrawing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using Override = KtDbLayerTableRecord::Override;

// gtest builds a new fixture for each test, so changes never reach another test.
class ViewportOverrides : public testing::Test {
protected:
    KtDbDatabase db_;
    // Declared after db_ so that db_ is constructed first; LayoutDrawing builds its objects in it.
    LayoutDrawing d_{db_};

    // Returns the open status without calling f when the open fails; otherwise the layer is closed
    // whatever f returns, and f's status is passed on.
    template <class F> Morv::ErrorStatus onWalls(F&& f) {
        KtDbLayerTableRecord* w = nullptr;
        Morv::ErrorStatus es = ktdbOpenObject(w, d_.walls, KtDb::kForWrite);
        if (es != Morv::eOk)
            return es;
        es = f(w);
        w->close();
        return es;
    }

    // The data of one override record of the Walls layer; empty when it has none.
    static KtDbTagList record(KtDbObjectId layer, std::string_view key) {
        KtDbLayerTableRecord* w = nullptr;
        EXPECT_EQ(ktdbOpenObject(w, layer, KtDb::kForRead), Morv::eOk);
        KtDbObjectId dictId = w->extensionDictionary();
        w->close();
        KtDbDictionary* dict = nullptr;
        KtDbTagList data;
        // A layer without an extension dictionary fails this open and yields an empty list.
        if (ktdbOpenObject(dict, dictId, KtDb::kForRead) != Morv::eOk)
            return data;
        KtDbObjectId recId;
        KtDbXrecord* rec = nullptr;
        if (dict->getAt(key, recId) == Morv::eOk &&
            ktdbOpenObject(rec, recId, KtDb::kForRead) == Morv::eOk) {
            data = rec->data();
            rec->close();
        }
        dict->close();
        return data;
    }
};

// One line per tag, code then value, so an expected record reads as a plain string.
std::string text(const KtDbTagList& t) {
    std::string s;
    for (std::size_t i = 0; i < t.size(); ++i)
        s += std::to_string(t.code(i)) + " " + std::string(t.value(i)) + "\n";
    return s;
}

TEST_F(ViewportOverrides, EachViewportSeesItsOwnValuesAndOthersSeeTheLayers) {
    KtDbObjectId dashed = db_.byBlockLinetype(); // any linetype other than the layer's own
    KtDbObjectId style;
    {
        KtDbDictionaryWithDefault* styles = nullptr;
        ASSERT_EQ(db_.getPlotStyleNameDictionary(styles, KtDb::kForRead), Morv::eOk);
        // The default entry is used only as a plot style id to store as an override.
        style = styles->defaultId();
        styles->close();
    }
    KtCmColor blue;
    blue.setRGB(0, 0, 255);
    // Each setter runs only while the previous one succeeded, so the first failure is what comes
    // back.
    ASSERT_EQ(onWalls([&](KtDbLayerTableRecord* w) {
                  Morv::ErrorStatus es = w->setColor(blue, d_.vp3);
                  if (es == Morv::eOk)
                      es = w->setLinetypeObjectId(dashed, d_.vp3);
                  if (es == Morv::eOk)
                      es = w->setPlotStyleName(style, d_.vp3);
                  if (es == Morv::eOk)
                      es = w->setTransparency(100, d_.vp3);
                  return es;
              }),
              Morv::eOk);

    KtDbLayerTableRecord* w = nullptr;
    ASSERT_EQ(ktdbOpenObject(w, d_.walls, KtDb::kForRead), Morv::eOk);
    bool over = false;
    // vp2 gets colour index 1 from the drawing's own override, which over reports.
    EXPECT_EQ(w->color(d_.vp2, &over).colorIndex(), 1);
    EXPECT_TRUE(over);
    EXPECT_EQ(w->color(d_.vp3), blue);
    EXPECT_EQ(w->lineWeight(d_.vp3, &over), 50);
    EXPECT_TRUE(over);
    // vp2 has no line weight entry, so it falls back to the layer's value and over is false.
    EXPECT_EQ(w->lineWeight(d_.vp2, &over), w->lineWeight());
    EXPECT_FALSE(over);
    EXPECT_EQ(w->linetypeObjectId(d_.vp3), dashed);
    EXPECT_EQ(w->linetypeObjectId(d_.vp2), w->linetypeObjectId());
    EXPECT_EQ(w->plotStyleNameId(d_.vp3), style);
    EXPECT_EQ(w->transparency(d_.vp3), 100);
    EXPECT_EQ(w->transparency(d_.vp2), 255);
    // The layer's own values are untouched; a viewport without entries has no overrides.
    EXPECT_EQ(w->color().colorIndex(), 7);
    EXPECT_EQ(w->color(d_.planVp, &over).colorIndex(), 7);
    EXPECT_FALSE(over);
    EXPECT_TRUE(w->hasOverrides(d_.vp2));
    EXPECT_FALSE(w->hasOverrides(d_.planVp));
    EXPECT_TRUE(w->hasAnyOverrides());
    w->close();

    // Stored the way other DXF programs read them: one entry per viewport in one record.
    EXPECT_EQ(text(record(d_.walls, "ADSK_XREC_LAYER_COLOR_OVR")),
              "102 {ADSK_LYR_COLOR_OVERRIDE\n335 " + KtDbObject::handleText(d_.vp2) +
                  "\n420 -1023410175\n102 }\n102 {ADSK_LYR_COLOR_OVERRIDE\n335 " +
                  KtDbObject::handleText(d_.vp3) + "\n420 -1040187137\n102 }\n");
    EXPECT_EQ(text(record(d_.walls, "ADSK_XREC_LAYER_LINEWT_OVR")),
              "102 {ADSK_LYR_LINEWT_OVERRIDE\n335 " + KtDbObject::handleText(d_.vp3) +
                  "\n91 50\n102 }\n");
    EXPECT_EQ(text(record(d_.walls, "ADSK_XREC_LAYER_ALPHA_OVR")),
              "102 {ADSK_LYR_ALPHA_OVERRIDE\n335 " + KtDbObject::handleText(d_.vp3) +
                  "\n440 33554532\n102 }\n");
}

TEST_F(ViewportOverrides, OverridesAreKeptByASaveAndReadBack) {
    // The process id keeps runs that happen at the same time from sharing a file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("brisko-vpovr-" + std::to_string(getpid()) + ".dxf"))
                           .string();
    ASSERT_EQ(db_.saveAs(path), Morv::eOk);
    KtDbDatabase back(false);
    ASSERT_EQ(back.readDxfFile(path), Morv::eOk);
    std::filesystem::remove(path);
    // Strips ".dxf" to remove a .bak beside the file; removing a file that does not exist just
    // returns false.
    std::filesystem::remove(path.substr(0, path.size() - 4) + ".bak");
    // Finds the reloaded object by the same handle, so the test also needs save and load to keep
    // handles.
    auto same = [&](KtDbObjectId id) {
        KtDbObjectId out;
        EXPECT_EQ(back.getKtDbObjectId(out, false, id.handle()), Morv::eOk);
        return out;
    };
    KtDbLayerTableRecord* w = nullptr;
    ASSERT_EQ(ktdbOpenObject(w, same(d_.walls), KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(w->color(same(d_.vp2)).colorIndex(), 1);
    EXPECT_EQ(w->lineWeight(same(d_.vp3)), 50);
    EXPECT_FALSE(w->hasOverrides(same(d_.planVp)));
    w->close();
}

TEST_F(ViewportOverrides, RemovingDropsTheEntryAndAnEmptyRecordButKeepsUnknownEntries) {
    // Another program's entry in the colour record stays through every change of ours.
    ASSERT_EQ(onWalls([&](KtDbLayerTableRecord* w) {
                  // vp3's entry was the only one in the line weight record, so the record goes
                  // with it.
                  return w->removeViewportOverride(Override::kLineWeight, d_.vp3);
              }),
              Morv::eOk);
    EXPECT_TRUE(record(d_.walls, "ADSK_XREC_LAYER_LINEWT_OVR").empty());
    {
        KtDbLayerTableRecord* w = nullptr;
        ASSERT_EQ(ktdbOpenObject(w, d_.walls, KtDb::kForRead), Morv::eOk);
        KtDbDictionary* dict = nullptr;
        ASSERT_EQ(ktdbOpenObject(dict, w->extensionDictionary(), KtDb::kForRead), Morv::eOk);
        EXPECT_FALSE(dict->has("ADSK_XREC_LAYER_LINEWT_OVR"));
        KtDbObjectId recId;
        ASSERT_EQ(dict->getAt("ADSK_XREC_LAYER_COLOR_OVR", recId), Morv::eOk);
        KtDbXrecord* rec = nullptr;
        ASSERT_EQ(ktdbOpenObject(rec, recId, KtDb::kForWrite), Morv::eOk);
        // Adds an entry in the form another program would write, to show it survives.
        KtDbTagList data = rec->data();
        data.append(102, "{OTHER_PROGRAM");
        data.append(1, "kept");
        data.append(102, "}");
        ASSERT_EQ(rec->setData(data), Morv::eOk);
        rec->close();
        dict->close();
        w->close();
    }
    // Removes all of vp2's entries; the colour record keeps only the foreign entry, so it is
    // rewritten rather than removed.
    ASSERT_EQ(onWalls([&](KtDbLayerTableRecord* w) { return w->removeViewportOverrides(d_.vp2); }),
              Morv::eOk);
    EXPECT_EQ(text(record(d_.walls, "ADSK_XREC_LAYER_COLOR_OVR")),
              "102 {OTHER_PROGRAM\n1 kept\n102 }\n");
    KtDbLayerTableRecord* w = nullptr;
    ASSERT_EQ(ktdbOpenObject(w, d_.walls, KtDb::kForRead), Morv::eOk);
    // The foreign entry left in the record does not count as an override.
    EXPECT_FALSE(w->hasAnyOverrides());
    EXPECT_EQ(w->color(d_.vp2).colorIndex(), 7);
    w->close();
}

TEST_F(ViewportOverrides, EntriesOfErasedViewportsAreDropped) {
    KtDbViewport* v = nullptr;
    ASSERT_EQ(ktdbOpenObject(v, d_.vp3, KtDb::kForWrite), Morv::eOk);
    ASSERT_EQ(v->erase(), Morv::eOk);
    v->close();
    // A change of another viewport's entry rewrites the record without the dangling one...
    KtCmColor green;
    green.setColorIndex(3);
    // Changing vp2's line weight rewrites the record without the entry of the erased vp3.
    ASSERT_EQ(onWalls([&](KtDbLayerTableRecord* w) { return w->setLineWeight(13, d_.vp2); }),
              Morv::eOk);
    EXPECT_EQ(text(record(d_.walls, "ADSK_XREC_LAYER_LINEWT_OVR")),
              "102 {ADSK_LYR_LINEWT_OVERRIDE\n335 " + KtDbObject::handleText(d_.vp2) +
                  "\n91 13\n102 }\n");
    // ...and the clean-up drops the rest, removing what it leaves empty.
    ASSERT_EQ(onWalls([&](KtDbLayerTableRecord* w) {
                  // An erased viewport cannot receive a new override.
                  EXPECT_EQ(w->setColor(green, d_.vp3), Morv::eInvalidInput);
                  return w->removeDanglingViewportOverrides();
              }),
              Morv::eOk);
    // The colour record keeps vp2's entry unchanged.
    EXPECT_EQ(text(record(d_.walls, "ADSK_XREC_LAYER_COLOR_OVR")),
              "102 {ADSK_LYR_COLOR_OVERRIDE\n335 " + KtDbObject::handleText(d_.vp2) +
                  "\n420 -1023410175\n102 }\n");
}

TEST_F(ViewportOverrides, WhatCannotBeAnOverrideIsRefused) {
    KtCmColor byLayer;
    KtCmColor red;
    red.setColorIndex(1);
    EXPECT_EQ(onWalls([&](KtDbLayerTableRecord* w) {
                  // A null id and an id of a line are both refused, since an override needs a
                  // viewport.
                  EXPECT_EQ(w->setColor(red, KtDbObjectId()), Morv::eInvalidInput);
                  EXPECT_EQ(w->setColor(red, d_.line1), Morv::eInvalidInput); // not a viewport
                  // A default-constructed KtCmColor, named byLayer here, is not accepted as an
                  // override colour.
                  EXPECT_EQ(w->setColor(byLayer, d_.vp2), Morv::eInvalidInput);
                  // 17 is not an accepted line weight, and transparency must stay below 256.
                  EXPECT_EQ(w->setLineWeight(17, d_.vp2), Morv::eOutOfRange);
                  EXPECT_EQ(w->setTransparency(256, d_.vp2), Morv::eOutOfRange);
                  // The id of the Walls layer is not a linetype, so it is refused.
                  EXPECT_EQ(w->setLinetypeObjectId(d_.walls, d_.vp2), Morv::eInvalidInput);
                  // Returns eOk so that onWalls reports only the open; the refusals are checked
                  // inside.
                  return Morv::eOk;
              }),
              Morv::eOk);
    KtDbLayerTableRecord* w = nullptr;
    ASSERT_EQ(ktdbOpenObject(w, d_.walls, KtDb::kForRead), Morv::eOk);
    // Opened for read only, every change is refused with eNotOpenForWrite.
    EXPECT_EQ(w->setColor(red, d_.vp2), Morv::eNotOpenForWrite);
    EXPECT_EQ(w->removeViewportOverrides(d_.vp2), Morv::eNotOpenForWrite);
    w->close();
}

} // namespace
