/*
 * Tests dictionaries, xrecords, extended data, extension dictionaries, layer states and plot style
 * names in a KtDbDatabase. addXrecord hands a one-group xrecord to a dictionary that is open for
 * write and then closes the xrecord. newDictionary adds a dictionary under the named objects
 * dictionary and returns it still open for write, so each caller must close it. Keys are matched
 * without regard to case but kept as first spelled. Objects are checked as written through tags()
 * and groupText.
 */
#include "KtDbDatabaseImpl.h"
#include "KtDbDictionary.h"
#include "KtDbLayerStateManager.h"
#include "KtDbTransactionManager.h"
#include "KtDbXData.h"
#include "DrawingBuilders.h"

namespace {

// After setAt the dictionary owns the xrecord and id holds its object id. The xrecord is then
// closed so that it is not left open.
KtDbObjectId addXrecord(KtDbDictionary* dict, std::string_view key, std::string_view text) {
    auto* x = new KtDbXrecord();
    KtDbTagList data;
    data.append(1, text);
    EXPECT_EQ(x->setData(data), Morv::eOk);
    KtDbObjectId id;
    EXPECT_EQ(dict->setAt(key, x, id), Morv::eOk);
    x->close();
    return id;
}

// A new dictionary under a key of the named objects dictionary, open for write.
KtDbDictionary* newDictionary(KtDbDatabase& db, std::string_view key) {
    // The root is opened for write only for as long as it takes to add d. Adding needs write
    // access, as the open-for-read test shows.
    KtDbDictionary* root = nullptr;
    EXPECT_EQ(ktdbOpenObject(root, db.namedObjectsDictionaryId(), KtDb::kForWrite), Morv::eOk);
    auto* d = new KtDbDictionary();
    KtDbObjectId id;
    EXPECT_EQ(root->setAt(key, d, id), Morv::eOk);
    root->close();
    return d;
}

TEST(Dictionary, EntriesAreFoundRenamedReplacedAndRemovedByKey) {
    KtDbDatabase db;
    KtDbDictionary* d = newDictionary(db, "MY_DATA");
    KtDbObjectId a = addXrecord(d, "Alpha", "a");
    KtDbObjectId b = addXrecord(d, "Beta", "b");

    KtDbObjectId id;
    // Lookup ignores case, so "ALPHA" finds the entry added as "Alpha".
    EXPECT_EQ(d->getAt("ALPHA", id), Morv::eOk);
    EXPECT_EQ(id, a);
    std::string key;
    EXPECT_EQ(d->nameAt(b, key), Morv::eOk);
    EXPECT_EQ(key, "Beta");
    EXPECT_EQ(a.slot()->object->ownerId(), d->objectId());
    EXPECT_EQ(d->getAt("Gamma", id), Morv::eKeyNotFound);

    // Setting an existing key, even in another case, erases the old object and keeps the first
    // spelling "Alpha". Renaming onto a key already in use returns eDuplicateKey.
    KtDbObjectId a2 = addXrecord(d, "alpha", "a2");
    EXPECT_TRUE(a.isErased()) << "the replaced object goes with its entry";
    EXPECT_EQ(d->numEntries(), 2u);
    EXPECT_EQ(d->setName("Beta", "ALPHA"), Morv::eDuplicateKey);
    EXPECT_EQ(d->setName("Beta", "Gamma"), Morv::eOk);

    // The caller deletes the iterator. Entries come out in the order they were added, and a
    // renamed entry keeps its place.
    KtDbDictionaryIterator* it = d->newIterator();
    std::vector<std::pair<std::string, KtDbObjectId>> seen;
    for (; !it->done(); it->next())
        seen.emplace_back(it->name(), it->objectId());
    delete it;
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, KtDbObjectId>>{{"Alpha", a2}, {"Gamma", b}}));

    // Removing by key or by id only unlinks the entry and returns its id; the object itself is not
    // erased.
    KtDbObjectId removed;
    EXPECT_EQ(d->remove("gamma", removed), Morv::eOk);
    EXPECT_EQ(removed, b);
    EXPECT_FALSE(b.isErased()) << "removing an entry leaves the object to the caller";
    EXPECT_EQ(d->remove(a2), Morv::eOk);
    EXPECT_EQ(d->remove("gamma"), Morv::eKeyNotFound);
    EXPECT_EQ(d->numEntries(), 0u);
    d->close();
}

// The flag is set after "soft" was added, yet both entries are written with 360. This shows the
// flag governs the whole dictionary at write time rather than being recorded per entry.
TEST(Dictionary, HardOwnershipWritesEntriesAs360) {
    KtDbDatabase db;
    KtDbDictionary* d = newDictionary(db, "HARD");
    KtDbObjectId soft = addXrecord(d, "soft", "s");
    ASSERT_EQ(d->setTreatElementsAsHard(true), Morv::eOk);
    KtDbObjectId hard = addXrecord(d, "hard", "h");
    std::string text = groupText(d->tags());
    d->close();
    EXPECT_NE(text.find("100 AcDbDictionary\n280 1\n281 1\n3 soft\n360 " +
                        KtDbObject::handleText(soft) + "\n3 hard\n360 " +
                        KtDbObject::handleText(hard) + "\n"),
              std::string::npos)
        << text;
}

// A read-only open refuses both adding and removing, and the entry is still found in any case. The
// test deletes x itself because the dictionary never took it.
TEST(Dictionary, ChangesNeedTheDictionaryOpenForWrite) {
    KtDbDatabase db;
    KtDbDictionary* root = nullptr;
    ASSERT_EQ(ktdbOpenObject(root, db.namedObjectsDictionaryId(), KtDb::kForRead), Morv::eOk);
    auto* x = new KtDbXrecord();
    KtDbObjectId id;
    EXPECT_EQ(root->setAt("X", x, id), Morv::eNotOpenForWrite);
    EXPECT_EQ(root->remove("ACAD_PLOTSTYLENAME"), Morv::eNotOpenForWrite);
    EXPECT_TRUE(root->has("acad_plotstylename"));
    root->close();
    delete x;
}

// The data is kept as given, including its own 100 marker, and is written after the 280 1 group
// that mergeStyle reads back as 1.
TEST(Xrecord, KeepsItsDataAfterTheCloningFlag) {
    KtDbXrecord x;
    KtDbTagList data;
    data.append(100, "a marker in the data");
    data.append(70, "3");
    data.append(1, "text");
    ASSERT_EQ(x.setData(data), Morv::eOk);
    EXPECT_EQ(x.data(), data);
    EXPECT_EQ(x.mergeStyle(), 1);
    EXPECT_EQ(groupText(x.tags()), "5 0\n330 0\n100 AcDbXrecord\n280 1\n100 a marker in the "
                                   "data\n70 3\n1 text\n");
    // A 1001 group is refused and the data set earlier is kept.
    KtDbTagList bad;
    bad.append(1001, "APP");
    EXPECT_EQ(x.setData(bad), Morv::eInvalidInput) << "would turn into extended data";
    EXPECT_EQ(x.data(), data);
}

// Extended data is kept per application, with names matched without regard to case. Replacing APP1
// leaves it first and under its first spelling. A list holding its own 1001 group is refused.
TEST(ExtendedData, EachApplicationIsReplacedOrRemovedInPlace) {
    KtDbXrecord x;
    KtDbTagList one, two;
    one.append(1000, "first");
    two.append(1070, "2");
    two.append(1040, "2.5");
    ASSERT_EQ(ktdbSetXData(&x, "APP1", one), Morv::eOk);
    ASSERT_EQ(ktdbSetXData(&x, "APP2", two), Morv::eOk);
    ASSERT_EQ(ktdbSetXData(&x, "app1", two), Morv::eOk);
    EXPECT_EQ(ktdbXDataApps(&x), (std::vector<std::string>{"APP1", "APP2"}));
    KtDbTagList got;
    EXPECT_TRUE(ktdbGetXData(&x, "APP1", got));
    EXPECT_EQ(got, two);
    ASSERT_EQ(ktdbRemoveXData(&x, "APP1"), Morv::eOk);
    EXPECT_FALSE(ktdbGetXData(&x, "APP1", got));
    EXPECT_TRUE(ktdbGetXData(&x, "APP2", got));
    KtDbTagList nested;
    nested.append(1001, "APP3");
    EXPECT_EQ(ktdbSetXData(&x, "APP2", nested), Morv::eInvalidInput);
}

TEST(ExtensionDictionary, IsMadeOnceAndOwnedByItsObject) {
    KtDbDatabase db;
    KtDbObjectId layer = addLayer(db, "Walls");
    KtDbObjectId first, again;
    // The second createExtensionDictionary call leaves the id unchanged, so only one extension
    // dictionary is ever made.
    ASSERT_EQ(change<KtDbLayerTableRecord>(layer,
                                           [&](KtDbLayerTableRecord* l) {
                                               EXPECT_TRUE(l->extensionDictionary().isNull());
                                               Morv::ErrorStatus es =
                                                   l->createExtensionDictionary();
                                               first = l->extensionDictionary();
                                               l->createExtensionDictionary();
                                               again = l->extensionDictionary();
                                               return es;
                                           }),
              Morv::eOk);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(first, again);
    EXPECT_EQ(first.slot()->object->ownerId(), layer);
    EXPECT_EQ(first.slot()->object->dxfName(), "DICTIONARY");
    std::string text = groupText(layer);
    // The text begins "5 " and then the handle, so position 2 means the 102 {ACAD_XDICTIONARY
    // block follows the handle directly and comes before the 330 owner group.
    EXPECT_EQ(text.find(KtDbObject::handleText(layer) + "\n102 {ACAD_XDICTIONARY\n360 " +
                        KtDbObject::handleText(first) + "\n102 }\n330 "),
              2u)
        << text;

    KtDbLayerTableRecord* l = nullptr;
    ASSERT_EQ(ktdbOpenObject(l, layer, KtDb::kForRead), Morv::eOk);
    EXPECT_EQ(l->createExtensionDictionary(), Morv::eNotOpenForWrite);
    l->close();
}

// Passing false only looks the dictionary up and never creates it; passing true creates it once.
// It is stored under ACAD_LAYERSTATES in the layer table's extension dictionary.
TEST(LayerStates, DictionaryLivesInTheLayerTablesExtensionDictionary) {
    KtDbDatabase db;
    KtDbLayerStateManager* m = db.getLayerStateManager();
    EXPECT_TRUE(m->layerStatesDictionaryId(false).isNull());
    KtDbObjectId states = m->layerStatesDictionaryId(true);
    ASSERT_TRUE(states.isValid());
    EXPECT_EQ(m->layerStatesDictionaryId(false), states);
    EXPECT_EQ(m->layerStatesDictionaryId(true), states);

    KtDbObjectId xdict = db.layerTableId().slot()->object->extensionDictionary();
    KtDbDictionary* d = nullptr;
    ASSERT_EQ(ktdbOpenObject(d, xdict, KtDb::kForRead), Morv::eOk);
    KtDbObjectId found;
    EXPECT_EQ(d->getAt("ACAD_LAYERSTATES", found), Morv::eOk);
    EXPECT_EQ(found, states);
    d->close();
}

// A new database already has a plot style name dictionary whose default is its "Normal" entry, a
// placeholder object. A layer added afterwards takes that entry as its plot style name.
TEST(PlotStyleNames, NewLayersTakeTheDefaultOfTheDictionary) {
    KtDbDatabase db;
    KtDbDictionaryWithDefault* d = nullptr;
    ASSERT_EQ(db.getPlotStyleNameDictionary(d, KtDb::kForRead), Morv::eOk);
    KtDbObjectId normal;
    EXPECT_EQ(d->getAt("Normal", normal), Morv::eOk);
    EXPECT_EQ(d->defaultId(), normal);
    EXPECT_TRUE(KtDbPlaceHolder::cast(normal.slot()->object.get()));
    d->close();
    KtDbObjectId layer = addLayer(db, "A");
    EXPECT_EQ(read<KtDbLayerTableRecord>(layer, [](auto* l) { return l->plotStyleNameId(); }),
              normal);
}

// Aborting the transaction erases the new xrecord and takes its entry out of the root, and out of
// the root's written groups too.
TEST(Dictionary, AbortedTransactionTakesBackANewEntry) {
    KtDbDatabase db;
    KtDbTransactionManager* tm = db.transactionManager();
    tm->startTransaction();
    KtDbDictionary* root = nullptr;
    ASSERT_EQ(tm->getObject(root, db.namedObjectsDictionaryId(), KtDb::kForWrite), Morv::eOk);
    KtDbObjectId x = addXrecord(root, "TEMP", "t");
    EXPECT_TRUE(root->has("TEMP"));
    ASSERT_EQ(tm->abortTransaction(), Morv::eOk);
    EXPECT_TRUE(x.isErased());
    ASSERT_EQ(ktdbOpenObject(root, db.namedObjectsDictionaryId(), KtDb::kForRead), Morv::eOk);
    EXPECT_FALSE(root->has("TEMP"));
    EXPECT_EQ(groupText(root->tags()).find("TEMP"), std::string::npos);
    root->close();
}

} // namespace
