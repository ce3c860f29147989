/*
 * Exercises the row mapper end to end against a real SQLite file. Two record types, one with
 * automatic stamps and soft deletion and one without, are mapped to tables that the fixture
 * creates before each test. The tests write through the typed functions and read back either
 * through the same mapping or through plain SQL, which shows the stored form and rows marked
 * deleted. Several tests read the engine's running counters before and after a call, to show that
 * no query was sent or how a statement was served.
 */
#include "platform/mapper/querier.h"

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include "platform/mapper/engine.h"
#include "platform/testutil/testutil.h"

namespace vrn::platform::mapper {
namespace {

using timeutil::Time;

enum class Color { Red = 1, Blue = 2 };

// A row without stamps, so Delete really removes it and Update writes nothing back into it. It has
// one field of each kind that the round trip test checks.
struct Item {
  int64_t Id = 0;
  int64_t OwnerID = 0;
  std::string Name;
  bool IsDone = false;
  Time DueAt;
  int Count = 0;
  // The enum has no enumerator for 0, so a default Item holds Red, stored as 1.
  Color Tint = Color::Red;
  Blob Data;
};

const Table<Item>& itemTable() {
  // Built once, on the first call, and shared by reference after that. The order of the Column
  // calls matters: reads pair result column i with table column i. The names given here are the
  // C++ ones; SQL and conditions use the converted form, so OwnerID is addressed as owner_id.
  static const auto t = Table<Item>("TodoItem")
                            .Column("Id", &Item::Id, kAutoID)
                            .Column("OwnerID", &Item::OwnerID)
                            .Column("Name", &Item::Name)
                            .Column("IsDone", &Item::IsDone)
                            .Column("DueAt", &Item::DueAt)
                            .Column("Count", &Item::Count)
                            .Column("Tint", &Item::Tint)
                            .Column("Data", &Item::Data);
  return t;
}

// A row with all three stamps. Insert and Update fill the creation and update stamps themselves,
// and the deletion stamp makes Delete mark rows instead of removing them.
struct Note {
  int64_t Id = 0;
  Time CreatedAt;
  Time UpdatedAt;
  Time DeletedAt;
  int64_t TestId = 0;
  std::string Text;
  bool IsEdit = false;
  std::string Author;  // filled by readers, not stored
};

const Table<Note>& noteTable() {
  // The flags decide who writes a column: an update skips the auto id and the creation and
  // deletion stamps, and writes the update stamp in every mode. Author is declared as not stored,
  // so it gets no column.
  static const auto t = Table<Note>("Note")
                            .Column("Id", &Note::Id, kAutoID)
                            .Column("CreatedAt", &Note::CreatedAt, kCreated)
                            .Column("UpdatedAt", &Note::UpdatedAt, kUpdated)
                            .Column("DeletedAt", &Note::DeletedAt, kDeleted)
                            .Column("TestId", &Note::TestId)
                            .Column("Text", &Note::Text)
                            .Column("IsEdit", &Note::IsEdit, kNotNull, "0")
                            .NotStored("Author");
  return t;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own directory,
// database file and empty tables.
class QuerierTest : public testing::Test {
 protected:
  QuerierTest() : engine_(dir_.Path() / "test.db") {
    engine_.Sync(itemTable());
    engine_.Sync(noteTable());
  }

  // Leaves Id at 0, which makes Insert let the database assign the id and write it back.
  Item item(int64_t owner, std::string name) {
    Item i;
    i.OwnerID = owner;
    i.Name = std::move(name);
    return i;
  }

  // Keep dir_ before engine_: members are built in this order and destroyed in reverse, so the
  // path exists when the engine opens the file and the engine is gone before the directory object
  // is.
  testutil::TempDir dir_;
  Engine engine_;
};

TEST_F(QuerierTest, InsertWritesTheIdBackAndEveryKindRoundTrips) {
  Item a = item(3, "0001");
  a.IsDone = true;
  // Five hours behind UTC on a leap day: 23:59:58 plus 5 hours is 04:59:58 on 1 March, the text
  // expected further down.
  a.DueAt = Time::FromCivil(2024, 2, 29, 23, 59, 58, 0, -5 * 3600);
  a.Count = -4;
  a.Tint = Color::Blue;
  a.Data = {0, 1, 255};
  engine_.Insert(itemTable(), a);
  Item b = item(3, "second");
  engine_.Insert(itemTable(), b);
  EXPECT_GT(a.Id, 0);
  EXPECT_EQ(b.Id, a.Id + 1);

  const auto back = engine_.Get(itemTable(), {Eq("id", a.Id)});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->OwnerID, 3);
  EXPECT_EQ(back->Name, "0001");  // a number-like name stays a text
  EXPECT_TRUE(back->IsDone);
  EXPECT_EQ(back->DueAt, a.DueAt);
  // The stored text carries no offset, so the time comes back as the same instant in the local
  // offset, not the -5 hours it was written with.
  EXPECT_EQ(back->DueAt.Offset(), timeutil::LocalOffset(a.DueAt.Unix()));
  EXPECT_EQ(back->Count, -4);
  EXPECT_EQ(back->Tint, Color::Blue);
  EXPECT_EQ(back->Data, (Blob{0, 1, 255}));

  // Stored forms: UTC text with whole seconds, the unset time as "", truth values as 0 and 1.
  const auto raw = engine_.Query("SELECT due_at, is_done, typeof(name) AS kind FROM todo_item ORDER BY id");
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0].Text("due_at"), "2024-03-01 04:59:58");
  EXPECT_EQ(raw[0].At("is_done"), Value(int64_t{1}));
  EXPECT_EQ(raw[0].Text("kind"), "text");
  EXPECT_EQ(raw[1].At("due_at"), Value(""));
  EXPECT_EQ(raw[1].At("is_done"), Value(int64_t{0}));
}

TEST_F(QuerierTest, LookupsMatchKeyColumnsExactlyEmptyAndZeroIncluded) {
  for (auto [owner, name] : std::vector<std::pair<int64_t, std::string>>{{0, ""}, {0, "a"}, {1, ""}, {1, "a"}}) {
    Item i = item(owner, name);
    engine_.Insert(itemTable(), i);
  }
  struct Case {
    int64_t owner;
    std::string name;
    bool found;
  };
  // The misses show that the comparison is exact: "A" is not "a", and a trailing space counts. The
  // hits with 0 and "" show that Eq does not drop a zero or empty value from the condition.
  for (const auto& [owner, name, found] : std::vector<Case>{
           {0, "", true}, {1, "", true}, {0, "a", true}, {2, "", false}, {1, "A", false}, {1, "a ", false}}) {
    SCOPED_TRACE(name + "/" + std::to_string(owner));
    const auto got = engine_.Get(itemTable(), {Eq("owner_id", owner), Eq("name", name)});
    ASSERT_EQ(got.has_value(), found);
    if (found) {
      EXPECT_EQ(got->OwnerID, owner);
      EXPECT_EQ(got->Name, name);
    }
  }
  EXPECT_EQ(engine_.Find(itemTable(), {Eq("name", "")}).size(), 2u);
  EXPECT_EQ(engine_.Count(itemTable(), {Eq("owner_id", 0)}), 2);
}

TEST_F(QuerierTest, ValuesAreBoundNeverSpliced) {
  Item i = item(1, "x");
  engine_.Insert(itemTable(), i);
  // Spliced into the SQL, the quote would end the literal and the OR would match every row. Bound,
  // the whole text is compared with the name and matches none.
  EXPECT_FALSE(engine_.Get(itemTable(), {Eq("name", "x' OR '1'='1")}));
  Item evil = item(1, "'); DROP TABLE todo_item; --");
  engine_.Insert(itemTable(), evil);
  EXPECT_EQ(engine_.Count(itemTable()), 2);
  EXPECT_EQ(engine_.Get(itemTable(), {Eq("id", evil.Id)})->Name, evil.Name);
}

TEST_F(QuerierTest, ColumnsOutsideTheTableAreRefusedBeforeAnySQL) {
  // The SQL text is built, and column names are checked, before a connection is used, so a bad
  // name must leave this count as it was.
  const uint64_t before = engine_.QueryCount();
  EXPECT_THROW(engine_.Get(itemTable(), {Eq("name = name OR 1", 1)}), Error);
  EXPECT_THROW(engine_.Find(itemTable(), {}, {Asc("name; DROP TABLE todo_item")}), Error);
  Item i = item(1, "x");
  EXPECT_THROW(engine_.Update(itemTable(), i, OnlyColumns({"nope"}), {}), Error);
  EXPECT_EQ(engine_.QueryCount(), before);
}

TEST_F(QuerierTest, ListsInOrderAndByValueLists) {
  for (const char* n : {"b", "C", "a", "B"}) {
    Item i = item(7, n);
    engine_.Insert(itemTable(), i);
  }
  auto names = [](const std::vector<Item>& items) {
    std::string out;
    for (const Item& i : items) out += i.Name;
    return out;
  };
  // Capitals sort before small letters by byte: B is 66, C 67, a 97 and b 98.
  EXPECT_EQ(names(engine_.Find(itemTable(), {Eq("owner_id", 7)}, {Asc("name")})), "BCab");  // byte order
  // Ids rise in the order of insertion b, C, a, B, so descending ids give the reverse.
  EXPECT_EQ(names(engine_.Find(itemTable(), {}, {Desc("id")})), "BaCb");
  EXPECT_EQ(names(engine_.Find(itemTable(), {In("name", {"a", "C", "zzz"})}, {Asc("name")})), "Ca");
  // An IN over no values meets no row: the database is not asked.
  const uint64_t asked = engine_.QueryCount();
  EXPECT_TRUE(engine_.Find(itemTable(), {In("name", {})}).empty());
  // One empty IN is enough to skip the read, although the owner condition alone would match four
  // rows.
  EXPECT_FALSE(engine_.Get(itemTable(), {Eq("owner_id", 7), In("name", {})}));
  EXPECT_EQ(engine_.Count(itemTable(), {In("name", {})}), 0);
  EXPECT_EQ(engine_.QueryCount(), asked);
}

TEST_F(QuerierTest, UpdatesWriteTheChosenColumns) {
  Item stored = item(5, "name");
  stored.IsDone = true;
  stored.Count = 9;
  stored.DueAt = Time::FromCivil(2020, 1, 1, 0, 0, 0);
  engine_.Insert(itemTable(), stored);

  struct Case {
    const char* what;
    Set set;
    Item change;
    std::string wantName;
    bool wantDone;
    int wantCount;
    bool wantDue;
  };
  Item blank;  // every field zero
  Item renamed;
  renamed.Name = "new";
  // Each change is applied to the same stored row. NonZeroColumns skips truth values unless they
  // are named, because false can't be told from unset; OnlyColumns writes a named column even when
  // it is 0; AllColumns overwrites everything but the id.
  for (const auto& c : std::vector<Case>{
           {"non-zero keeps empty texts, zeros, unset times and unnamed truth values", NonZeroColumns(), blank, "name",
            true, 9, true},
           {"non-zero writes the set text", NonZeroColumns(), renamed, "new", true, 9, true},
           {"a named truth value is written even when false", NonZeroColumns({"is_done"}), blank, "name", false, 9,
            true},
           {"only the named columns", OnlyColumns({"count"}), blank, "name", true, 0, true},
           {"all columns", AllColumns(), blank, "", false, 0, false},
       }) {
    SCOPED_TRACE(c.what);
    // The cases share one database row, so each must start from the stored values. Without this,
    // the false written by the third case would still be there in the fourth, which expects true.
    Item base = stored;
    base.Id = stored.Id;
    engine_.UpdateByID(itemTable(), base, AllColumns());  // reset to the stored values
    Item change = c.change;
    // The id only selects the row; as an auto id it is never among the columns written.
    change.Id = stored.Id;
    EXPECT_EQ(engine_.UpdateByID(itemTable(), change, c.set), 1);
    const Item back = *engine_.Get(itemTable(), {Eq("id", stored.Id)});
    EXPECT_EQ(back.Name, c.wantName);
    EXPECT_EQ(back.IsDone, c.wantDone);
    EXPECT_EQ(back.Count, c.wantCount);
    EXPECT_EQ(!back.DueAt.IsZero(), c.wantDue);
    // No case sets an owner, so the change holds 0, and only AllColumns writes that over the 5.
    EXPECT_EQ(back.OwnerID, c.set.mode == Set::Mode::All ? 0 : 5);
  }
  // An id that matches no row is reported as 0 changes, not as an error.
  Item none;
  none.Id = stored.Id + 100;
  EXPECT_EQ(engine_.UpdateByID(itemTable(), none, NonZeroColumns()), 0);
  // Nothing to write still reports the rows that match.
  Item empty;
  empty.Id = stored.Id;
  EXPECT_EQ(engine_.UpdateByID(itemTable(), empty, NonZeroColumns()), 1);
}

TEST_F(QuerierTest, UpdatesByConditionReportTheMatchingRows) {
  for (const char* n : {"x", "x", "y"}) {
    Item i = item(1, n);
    engine_.Insert(itemTable(), i);
  }
  Item change;
  change.Count = 3;
  // The empty name in the change is not written, since only count is named, so both rows keep "x"
  // and the result is 2.
  EXPECT_EQ(engine_.Update(itemTable(), change, OnlyColumns({"count"}), {Eq("name", "x")}), 2);
  EXPECT_EQ(engine_.Count(itemTable(), {Eq("count", 3)}), 2);
}

TEST_F(QuerierTest, StampsAreSetOnInsertAndUpdateAndDeletesOnlyMark) {
  // Stamps are rounded to whole seconds and can fall slightly before the moment of the insert,
  // hence the one second of slack.
  const Time before = Time::Now().Add(-timeutil::kSecond);
  Note n;
  n.TestId = 4;
  n.Text = "first";
  engine_.Insert(noteTable(), n);
  EXPECT_GE(n.CreatedAt, before);
  // Both stamps are set from a single reading of the clock, so they are exactly equal.
  EXPECT_EQ(n.UpdatedAt, n.CreatedAt);
  const auto raw = engine_.Query("SELECT deleted_at, is_edit FROM note");
  // Insert leaves the deletion stamp out of its columns, so an unmarked row holds NULL there, not
  // the "" of an unset time.
  EXPECT_TRUE(raw[0].At("deleted_at").IsNull());

  Note edit;
  edit.Id = n.Id;
  edit.Text = "second";
  edit.IsEdit = true;
  // is_edit must be named even though it is true, as this mode never writes an unnamed truth
  // value. TestId is 0 in the edit and so stays 4, which the deletes below rely on.
  EXPECT_EQ(engine_.UpdateByID(noteTable(), edit, NonZeroColumns({"is_edit"})), 1);
  const Note back = *engine_.Get(noteTable(), {Eq("id", n.Id)});
  EXPECT_EQ(back.Text, "second");
  EXPECT_TRUE(back.IsEdit);
  EXPECT_EQ(back.CreatedAt, n.CreatedAt);  // never rewritten
  EXPECT_FALSE(back.UpdatedAt.IsZero());

  EXPECT_EQ(engine_.Delete(noteTable(), {Eq("test_id", 4)}), 1);
  // Get and Count pass over marked rows, while the plain SQL below still sees the row until Purge
  // removes it.
  EXPECT_FALSE(engine_.Get(noteTable(), {Eq("id", n.Id)}));
  EXPECT_EQ(engine_.Count(noteTable()), 0);
  EXPECT_EQ(engine_.Delete(noteTable(), {Eq("test_id", 4)}), 0);  // marked rows are not marked again
  EXPECT_FALSE(engine_.Query("SELECT deleted_at FROM note")[0].Text("deleted_at").empty());
  EXPECT_EQ(engine_.Purge(noteTable(), {Eq("test_id", 4)}), 1);
  EXPECT_TRUE(engine_.Query("SELECT id FROM note").empty());
}

TEST_F(QuerierTest, MatchBuildsConditionsFromAStoredRow) {
  Item a = item(2, "a");
  a.IsDone = true;
  engine_.Insert(itemTable(), a);
  Item b = item(2, "a");  // same but not done
  engine_.Insert(itemTable(), b);

  // The row was inserted, so its id is not zero and becomes one of the conditions, which narrows
  // the match to that row.
  const Where byValues = Querier::Match(itemTable(), a);
  EXPECT_EQ(engine_.Count(itemTable(), byValues), 1);
  Item pattern = item(2, "a");
  // This pattern has no id and its false IsDone is left out, so both rows match. Naming is_done in
  // the next check adds the condition is_done = 0, which only the second row meets.
  EXPECT_EQ(engine_.Count(itemTable(), Querier::Match(itemTable(), pattern)), 2);
  EXPECT_EQ(engine_.Count(itemTable(), Querier::Match(itemTable(), pattern, {"is_done"})), 1);
  EXPECT_EQ(engine_.Delete(itemTable(), Querier::Match(itemTable(), b, {"is_done"})), 1);
  EXPECT_TRUE(engine_.Get(itemTable(), {Eq("id", a.Id)}));
}

TEST_F(QuerierTest, SyncCreatesTheTableInFieldOrderAndAddsMissingColumns) {
  // The column name notnull is quoted because NOTNULL is a keyword in SQLite.
  const auto cols = engine_.Query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('note')");
  std::vector<std::string> got;
  for (const Record& r : cols) got.push_back(r.Text("name") + " " + r.Text("type"));
  EXPECT_EQ(got, (std::vector<std::string>{"id INTEGER", "created_at DATETIME", "updated_at DATETIME",
                                           "deleted_at DATETIME", "test_id INTEGER", "text TEXT", "is_edit INTEGER"}));
  EXPECT_EQ(cols[0].Int("pk"), 1);
  EXPECT_EQ(cols[6].Int("notnull"), 1);
  EXPECT_EQ(cols[6].Text("dflt_value"), "0");

  Note kept;
  kept.Text = "kept";
  engine_.Insert(noteTable(), kept);

  // A second mapping of the same table: it lacks five of the existing columns and has two new
  // ones.
  struct Wider {
    int64_t Id = 0;
    std::string Text;
    std::string Mood;
    bool IsPinned = false;
  };
  const auto wider = Table<Wider>("Note")
                         .Column("Id", &Wider::Id, kAutoID)
                         .Column("Text", &Wider::Text)
                         .Column("Mood", &Wider::Mood)
                         .Column("IsPinned", &Wider::IsPinned, kNotNull, "0");
  // The table already holds a row, and SQLite adds a NOT NULL column only with a default that is
  // not NULL; the "0" of IsPinned provides it.
  engine_.Sync(wider);
  engine_.Sync(wider);  // nothing left to add
  const auto after = engine_.Query("SELECT name FROM pragma_table_info('note')");
  // The seven old columns stay although the new mapping lacks some of them, and the two added ones
  // come last: 7 + 2 = 9.
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[7].Text("name"), "mood");
  EXPECT_EQ(after[8].Text("name"), "is_pinned");
  const auto row = engine_.Get(wider, {Eq("id", kept.Id)});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Text, "kept");
  EXPECT_FALSE(row->IsPinned);
  EXPECT_EQ(noteTable().NotStoredFields(), std::vector<std::string>{"Author"});
}

TEST_F(QuerierTest, PlainSQLBindsParametersAndFillsRowsByName) {
  Item a = item(10, "a");
  engine_.Insert(itemTable(), a);
  Note n;
  n.TestId = a.Id;
  n.Text = "on a";
  engine_.Insert(noteTable(), n);

  // Result columns are matched by name, so the 42 fills Count in place of the stored 0, and extra,
  // which the table does not have, is dropped.
  const auto rows = engine_.QueryRows(
      itemTable(), "SELECT i.id, i.name, 42 AS count, 'ignored' AS extra FROM todo_item i JOIN note n ON n.test_id = i.id WHERE n.text = ?",
      {"on a"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Id, a.Id);
  EXPECT_EQ(rows[0].Name, "a");
  EXPECT_EQ(rows[0].Count, 42);
  EXPECT_EQ(rows[0].OwnerID, 0);  // not selected

  // Parameters fill the question marks from left to right: 5 is added to the count and 10 selects
  // the owner.
  const ExecResult r = engine_.Exec("UPDATE todo_item SET count = count + ? WHERE owner_id = ?", {5, 10});
  EXPECT_EQ(r.changes, 1);
  EXPECT_EQ(engine_.Query("SELECT count FROM todo_item")[0].Int("count"), 5);
  // Exec takes a single statement. The count below shows that the DELETE after the semicolon did
  // not run.
  EXPECT_THROW(engine_.Exec("UPDATE todo_item SET count = 1; DELETE FROM todo_item"), SQLite::Exception);
  EXPECT_EQ(engine_.Count(itemTable()), 1);
}

// Each group's first row of an ordered result: a key starts a new group when
// any of its columns changes, in value or in type; NULLs group together.
TEST_F(QuerierTest, FirstOfEachRunOfEqualKeys) {
  const std::string sql =
      "SELECT column1 AS owner_id, column2 AS name, column3 AS count FROM (VALUES "
      "(1, 'a', 2), ('1', 'a', 5), (NULL, 'x', 0), (1, 'b', 1), (1, 'a', 3), (NULL, 'x', 9), (1, 'a', 1)) "
      "ORDER BY column1, column2, column3 DESC";
  auto heads = [&](int keys) {
    std::vector<std::string> out;
    engine_.QueryFirstOfEach(itemTable(), sql, {}, keys, [&](Item& i) {
      // A NULL owner is read as 0, hence "0x9", and the text '1' is read as 1, hence "1a5".
      out.push_back(std::to_string(i.OwnerID) + i.Name + std::to_string(i.Count));
    });
    return out;
  };
  EXPECT_EQ(heads(2), (std::vector<std::string>{"0x9", "1a3", "1b1", "1a5"}));  // the text '1' is not the number 1
  EXPECT_EQ(heads(1), (std::vector<std::string>{"0x9", "1a3", "1a5"}));
  // With all three columns as the key no two neighbouring rows agree, so all seven come through.
  EXPECT_EQ(heads(3).size(), 7u);
  EXPECT_TRUE(engine_.QueryRows(itemTable(), "SELECT * FROM todo_item").empty());
  int calls = 0;
  engine_.QueryFirstOfEach(itemTable(), "SELECT owner_id, name FROM todo_item ORDER BY owner_id", {}, 1,
                           [&](Item&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// A read whose each says false reads no row after that one.
TEST_F(QuerierTest, AReadEndsWhereItsEachSaysSo) {
  const std::string sql = "SELECT column1 AS name FROM (VALUES ('a'), ('b'), ('c'), ('d')) ORDER BY 1";
  for (const auto& [until, want] : std::vector<std::pair<std::string, std::string>>{
           {"a", "a"}, {"c", "abc"}, {"none", "abcd"}}) {
    std::string read;
    // The lambda returns bool, which makes the read stop at false. The name is appended first, so
    // the row that ends the read is part of the result: until "c" gives "abc".
    engine_.QueryEach(itemTable(), sql, {}, [&](Item& i) {
      read += i.Name;
      return i.Name != until;
    });
    EXPECT_EQ(read, want);
  }
}

// What the engine counts of its statements' work, by which tests tell a read
// that an index serves from one that scans or sorts.
TEST_F(QuerierTest, SortsAndFullScansAreCounted) {
  // Owners alternate between 0 and 1 and names run from n4 down to n0, so the order of insertion
  // is not the order by name.
  for (int i = 0; i < 5; ++i) {
    Item it = item(i % 2, "n" + std::to_string(4 - i));
    engine_.Insert(itemTable(), it);
  }
  engine_.Exec("CREATE INDEX todo_item_owner ON todo_item (owner_id, name)");
  struct Case {
    const char* sql;
    uint64_t sorts;
    bool scans;
  };
  // The index leads with owner_id and then name, so it both finds an owner's rows and gives them
  // in name order. Ordering by count needs a sort, and a filter on count alone has no index and
  // scans the table.
  for (const auto& [sql, sorts, scans] : std::vector<Case>{
           {"SELECT name FROM todo_item WHERE owner_id = 1 ORDER BY name", 0, false},  // the index, in its order
           {"SELECT name FROM todo_item WHERE id = 3", 0, false},
           {"SELECT name FROM todo_item WHERE owner_id = 1 ORDER BY count", 1, false},
           {"SELECT name FROM todo_item WHERE count = 0", 0, true},
           {"SELECT name FROM todo_item ORDER BY count", 1, true},
       }) {
    SCOPED_TRACE(sql);
    for (int use = 0; use < 2; ++use) {  // a cached statement counts each use
      // The counters are running totals of the engine, so only the difference around one query
      // tells what that query did.
      const uint64_t sorted = engine_.SortCount(), scanned = engine_.FullScanSteps();
      engine_.Query(sql);
      EXPECT_EQ(engine_.SortCount() - sorted, sorts);
      // Only whether any scan steps were taken is compared, not how many.
      EXPECT_EQ(engine_.FullScanSteps() - scanned > 0, scans);
    }
  }
}

TEST_F(QuerierTest, DatabaseErrorsComeThroughUnchanged) {
  engine_.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  engine_.Exec("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id))");
  try {
    // No parent has id 99. SQLite normally leaves foreign keys unenforced until a connection turns
    // them on, so this also checks that the engine's connections do.
    engine_.Exec("INSERT INTO child (parent_id) VALUES (?)", {99});
    FAIL() << "foreign key not enforced";
  } catch (const SQLite::Exception& e) {
    // The text is SQLite's own message, with nothing added by the mapper.
    EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
  }
}

}  // namespace
}  // namespace vrn::platform::mapper
