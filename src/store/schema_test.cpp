// The schema as the stores rely on it: names and order of every table's
// columns, text columns that keep texts, and what the database does when a
// row goes or a key repeats.

#include <SQLiteCpp/Exception.h>
#include <gtest/gtest.h>

#include <map>

#include "store/test_database.h"

namespace vrn::store {
namespace {

using platform::mapper::Args;

// The expected schema: each table name with its columns in declared order.
// EveryTableHasItsColumnsInOrder compares the whole map with the database, so a migration or
// record that adds, drops, renames or moves a column needs the same change here. The map is built
// on the first call and then shared by reference.
const std::map<std::string, std::vector<std::string>>& storeTables() {
  static const std::map<std::string, std::vector<std::string>> tables{
      {"owners", {"id", "name"}},
      {"users",
       {"id", "name", "display_name", "email", "registration_date", "is_admin", "biography", "is_shown_public",
        "is_email_public", "password_hash"}},
      {"groups", {"id", "name", "description", "visibility", "creation_date"}},
      {"projects", {"id", "owner_id", "name", "description", "image", "token", "visibility", "creation_date"}},
      {"project_membership_user", {"id", "project_id", "user_id", "role_id", "member_since"}},
      {"project_labels", {"id", "project_id", "name", "description", "color"}},
      {"project_roles",
       {"id", "project_id", "name", "display_project", "execute", "create_case", "edit_case", "delete_case",
        "duplicate_case", "assign_case", "create_sequence", "edit_sequence", "delete_sequence", "duplicate_sequence",
        "assign_sequence", "edit_members", "edit_project", "delete_project", "edit_permissions"}},
      {"project_versions", {"id", "project_id", "name"}},
      {"project_variants", {"id", "version_id", "name"}},
      {"test_cases", {"id", "project_id", "name"}},
      {"test_case_versions",
       {"id", "test_case_id", "version_nr", "description", "duration", "message", "is_minor", "creation_date"}},
      {"test_steps", {"id", "test_case_version_id", "step_index", "action", "expected_result"}},
      {"test_case_preconditions", {"id", "test_version", "content"}},
      {"test_case_labels", {"id", "test_case", "label"}},
      {"test_case_version_project_variants", {"id", "test_case_version", "sut_version", "sut_variant"}},
      {"test_sequences", {"id", "project_id", "name"}},
      {"test_sequence_versions",
       {"id", "test_sequence_id", "version_nr", "description", "message", "is_minor", "creation_date"}},
      {"test_sequence_preconditions", {"id", "test_version", "content"}},
      {"test_sequence_labels", {"id", "test_sequence", "label"}},
      {"test_sequence_version_test_cases", {"id", "test_sequence_version", "test_case", "case_index"}},
      {"test_case_protocols",
       {"id", "protocol_nr", "test_case", "test_version", "test_sequence", "project_row_id", "tester", "is_anonymous",
        "sut_version", "sut_variant", "execution_date", "result", "comment", "other_needed_time", "run_id"}},
      {"test_case_step_protocols",
       {"id", "test_case", "case_protocol", "needed_time", "observed_behavior", "result", "comment", "visited"}},
      {"test_sequence_protocols",
       {"id", "protocol_nr", "test_sequence", "test_version", "project_row_id", "result", "tester", "is_anonymous",
        "sut_version", "sut_variant", "execution_date", "other_needed_time", "case_protocol_count", "run_id"}},
      {"test_case_protocols_precondition_results", {"id", "protocol_id", "precondition_id", "precondition_result"}},
      {"test_sequence_protocols_precondition_results",
       {"id", "protocol_id", "precondition_id", "precondition_result"}},
      {"todo_lists", {"id", "user_id"}},
      {"todo_items",
       {"id", "todo_item_index", "list_id", "author_id", "project_id", "type", "reference_id", "reference_type",
        "deadline", "creation_date", "done"}},
      {"run_id_key", {"id", "key"}},
      // Made by the mapper from their records.
      {"system_settings",
       {"id", "is_display_global_message", "is_access_allowed", "is_registration_allowed", "is_email_verification",
        "is_global_message_expiration_date", "global_message", "global_message_type", "global_message_time_stamp",
        "global_message_expiration_date", "global_message_expiration_date_unix"}},
      {"comment",
       {"id", "created_at", "updated_at", "deleted_at", "test_id", "author_id", "text", "test_version_nr", "is_case",
        "is_edit", "run_id"}},
      {"newest_case_versions",
       {"project_id", "name", "test_case", "version_id", "version_nr", "message", "is_minor", "creation_date"}},
      {"newest_case_runs",
       {"project_row_id", "sut_variant", "test_case", "sut_version", "protocol_id", "execution_date", "protocol_nr",
        "test_version", "result"}},
      {"case_version_reports",
       {"project_row_id", "sut_version", "name", "test_case", "concerned", "last_protocol_id", "last_result"}},
      {"comment_totals", {"is_case", "test_id", "comments", "bytes"}},
  };
  return tables;
}

// Every test runs on a fixture object of its own, and so on its own db_. The tests lean on that:
// they count whole tables, read row [0] without a filter, and expect the first ids of different
// tables to be equal.
class SchemaTest : public testing::Test {
 protected:
  // Runs one INSERT and gives the new row's id, which later inserts use as their reference. A
  // broken constraint surfaces as SQLite::Exception, so a set-up row that the schema refuses fails
  // the test at once, and a test can also wrap this call in EXPECT_THROW.
  int64_t insert(const std::string& sql, const Args& args = {}) { return e().Exec(sql, args).lastInsertID; }
  // Counts all rows of the table, whoever owns them. The name is pasted into the SQL because a
  // table name cannot be a bound value, so pass only literal names.
  int64_t count(const std::string& table) {
    return e().Query("SELECT COUNT(*) AS n FROM " + table)[0].Int("n");
  }
  platform::mapper::Engine& e() { return db_.Engine(); }

  // An owner with one project, one test case with a version, and one test sequence.
  struct World {
    // Row ids of what world() stored. owner and user are the same number, because a user's row
    // takes the id of its owner row.
    int64_t owner, user, project, caseID, caseVersion, sequence, sequenceVersion;
  };
  // Stores the smallest set of rows the tests build on, parents before children so that each
  // reference finds its row. Only the owner's name varies: project, case and sequence names repeat
  // in each world, which the schema allows under another owner. A second call with the same name
  // in one test throws, since owner names are unique.
  World world(const std::string& ownerName = "alice") {
    World w{};
    w.owner = insert("INSERT INTO owners (name) VALUES (?)", {ownerName});
    w.user = w.owner;
    // The id is given explicitly instead of being drawn from the users table, which ties the user
    // to the owner row made just before.
    insert("INSERT INTO users (id, name) VALUES (?, ?)", {w.owner, ownerName});
    w.project = insert("INSERT INTO projects (owner_id, name) VALUES (?, 'Shop')", {w.owner});
    w.caseID = insert("INSERT INTO test_cases (project_id, name) VALUES (?, 'Login')", {w.project});
    w.caseVersion = insert("INSERT INTO test_case_versions (test_case_id, version_nr) VALUES (?, 1)", {w.caseID});
    w.sequence = insert("INSERT INTO test_sequences (project_id, name) VALUES (?, 'Smoke')", {w.project});
    w.sequenceVersion =
        insert("INSERT INTO test_sequence_versions (test_sequence_id, version_nr) VALUES (?, 1)", {w.sequence});
    return w;
  }

  TestDatabase db_;
};

// Reads the tables and columns that the database really has and compares them with storeTables(),
// in both directions: a table missing on either side fails as well as a column out of place.
TEST_F(SchemaTest, EveryTableHasItsColumnsInOrder) {
  std::map<std::string, std::vector<std::string>> found;
  // Left out are SQLite's own tables, such as sqlite_sequence, and the record of applied
  // migrations, which no store reads as data. Any other table must be listed in storeTables().
  for (const auto& t : e().Query(
           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name <> 'applied_migrations'")) {
    auto& cols = found[t.Text("name")];
    for (const auto& c : e().Query("SELECT name FROM pragma_table_info(?)", {t.Text("name")})) cols.push_back(c.Text("name"));
  }
  EXPECT_EQ(found, storeTables());
}

// Covers two traits that SQLite does not give by itself. A column declared with a type of numeric
// affinity turns digits into a number, and a plain integer primary key may hand out the id of a
// deleted row again.
TEST_F(SchemaTest, TextColumnsKeepTextsAndIdsAreNeverReused) {
  // With numeric affinity "0001" would be stored as the integer 1: typeof would say "integer" and
  // the leading zeros would be lost. Both are checked below.
  const int64_t a = insert("INSERT INTO owners (name) VALUES (?)", {"0001"});
  EXPECT_EQ(e().Query("SELECT name, typeof(name) AS t FROM owners")[0].Text("t"), "text");
  EXPECT_EQ(e().Query("SELECT name FROM owners")[0].Text("name"), "0001");
  e().Exec("DELETE FROM owners");
  // The table is empty at this point, so without AUTOINCREMENT numbering would start again at 1,
  // equal to a. A larger id shows that the highest id ever used is remembered, so a stale
  // reference cannot come to mean a new row.
  EXPECT_GT(insert("INSERT INTO owners (name) VALUES ('b')"), a);
}

// First stores one row for each key, then tries to store each key a second time and expects a
// refusal, and at the end stores near repeats that must pass, so that a key which is too wide or
// too narrow shows up.
TEST_F(SchemaTest, KeysThatMustNotRepeat) {
  const World w = world();
  const int64_t label = insert("INSERT INTO project_labels (project_id, name) VALUES (?, 'ui')", {w.project});
  const int64_t version = insert("INSERT INTO project_versions (project_id, name) VALUES (?, 'v1')", {w.project});
  insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'linux')", {version});
  const std::string caseLabel = "INSERT INTO test_case_labels (test_case, label) VALUES (?, ?)";
  const std::string sequenceLabel = "INSERT INTO test_sequence_labels (test_sequence, label) VALUES (?, ?)";
  const std::string caseVariant =
      "INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant) "
      "VALUES (?, 'v1', ?)";
  // These three statements are kept in variables because the table below runs them again with the
  // same values: a link row has nothing but its key, so an exact repeat is the only way to
  // collide.
  insert(caseLabel, {w.caseID, label});
  insert(sequenceLabel, {w.sequence, label});
  insert(caseVariant, {w.caseVersion, "linux"});
  insert("INSERT INTO project_roles (project_id, name) VALUES (?, 'Tester')", {w.project});
  // This protocol takes number 1 and run 'r' for the case at once. The two keys are tried
  // separately further down, each time with the other one kept free.
  insert("INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id, run_id) "
         "VALUES (1, ?, 1, ?, 'r')",
         {w.caseID, w.project});
  insert("INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, project_row_id, run_id) "
         "VALUES (1, ?, 1, ?, 'r')",
         {w.sequence, w.project});
  insert("INSERT INTO comment (test_id, is_case, text, run_id) VALUES (?, 1, 'c', 'r')", {w.caseID});
  const int64_t list = insert("INSERT INTO todo_lists (user_id) VALUES (?)", {w.user});
  // Takes index 0 of the list with a task on the case. The repeat below uses the same index but
  // points at the sequence, so the index alone has to cause the refusal.
  insert("INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
         "VALUES (0, ?, ?, ?, ?, 0)",
         {list, w.user, w.project, w.caseID});

  // One forbidden insert: what names the key in the failure message, sql and args make the row.
  struct Case {
    const char* what;
    std::string sql;
    Args args;
  };
  // Each row repeats one key and changes what else could collide. For example, the protocol number
  // case repeats number 1 but gives no run id, while the run case repeats 'r' under the unused
  // number 2. Keep to this when adding a row, because EXPECT_THROW accepts any SQLite::Exception
  // and cannot tell which constraint fired.
  for (const auto& c : std::vector<Case>{
           {"an owner name (users and groups alike)", "INSERT INTO owners (name) VALUES ('alice')", {}},
           {"a project name per owner", "INSERT INTO projects (owner_id, name) VALUES (?, 'Shop')", {w.owner}},
           {"a case name per project", "INSERT INTO test_cases (project_id, name) VALUES (?, 'Login')", {w.project}},
           {"a sequence name per project", "INSERT INTO test_sequences (project_id, name) VALUES (?, 'Smoke')",
            {w.project}},
           {"a version number per case",
            "INSERT INTO test_case_versions (test_case_id, version_nr) VALUES (?, 1)", {w.caseID}},
           {"a version number per sequence",
            "INSERT INTO test_sequence_versions (test_sequence_id, version_nr) VALUES (?, 1)", {w.sequence}},
           {"a label name per project", "INSERT INTO project_labels (project_id, name) VALUES (?, 'ui')", {w.project}},
           {"a role name per project", "INSERT INTO project_roles (project_id, name) VALUES (?, 'Tester')",
            {w.project}},
           {"a variant name per SUT version", "INSERT INTO project_variants (version_id, name) VALUES (?, 'linux')",
            {version}},
           {"a case protocol number per case",
            "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id) VALUES (1, ?, 2, ?)",
            {w.caseID, w.project}},
           {"a sequence protocol number per sequence",
            "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, project_row_id) "
            "VALUES (1, ?, 2, ?)",
            {w.sequence, w.project}},
           {"a case run per case",
            "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id, run_id) "
            "VALUES (2, ?, 1, ?, 'r')",
            {w.caseID, w.project}},
           {"a sequence run per sequence",
            "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, project_row_id, run_id) "
            "VALUES (2, ?, 1, ?, 'r')",
            {w.sequence, w.project}},
           {"a comment's writing per test", "INSERT INTO comment (test_id, is_case, text, run_id) VALUES (?, 1, 'd', 'r')",
            {w.caseID}},
           {"a task index per list",
            "INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
            "VALUES (0, ?, ?, ?, ?, 1)",
            {list, w.user, w.project, w.sequence}},
           {"a label link per case", caseLabel, {w.caseID, label}},
           {"a label link per sequence", sequenceLabel, {w.sequence, label}},
           {"a variant link per case version", caseVariant, {w.caseVersion, "linux"}},
       }) {
    // Without the trace a failure would only show the shared line in the loop, not which key was
    // let through.
    SCOPED_TRACE(c.what);
    // A refused insert leaves no row behind, so the cases do not affect each other and their order
    // is free.
    EXPECT_THROW(e().Exec(c.sql, c.args), SQLite::Exception);
  }
  // The same names under another owner or project are fine, and so are
  // runs without a name, and one name of a run on another test.
  const World other = world("bob");
  // The stronger check is that world("bob") returned at all: it stored Shop, Login and Smoke a
  // second time without an exception. The larger id shows that the project is a new row.
  EXPECT_GT(other.project, w.project);
  // Two protocols of one case that both leave out run_id, so a missing run id must not count as a
  // repeated one. Numbers 3 and 4 stay clear of number 1, which this case already has.
  for (int nr = 3; nr <= 4; ++nr) {
    insert("INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id) VALUES (?, ?, 1, ?)",
           {nr, w.caseID, w.project});
  }
  // Repeats both number 1 and run 'r' of the first case's protocol, but for bob's case: both keys
  // count per case, not over the whole table.
  insert("INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, project_row_id, run_id) "
         "VALUES (1, ?, 1, ?, 'r')",
         {other.caseID, other.project});
  // Same test id and same run id as the comment stored above, but is_case is 0, so the kind of
  // test has to be part of the key.
  insert("INSERT INTO comment (test_id, is_case, text, run_id) VALUES (?, 0, 'e', 'r')", {w.caseID});
}

// Hangs at least one row below alice's project in each dependent table, deletes only the project
// row, and then looks for leftovers. A new table that belongs to a project needs a row here and a
// place in the list of names below.
TEST_F(SchemaTest, DeletingAProjectRemovesEverythingBelowIt) {
  const World w = world();
  // A second world shows that the delete stays within one project: bob's rows have to survive it.
  const World kept = world("bob");
  const int64_t label = insert("INSERT INTO project_labels (project_id, name) VALUES (?, 'ui')", {w.project});
  const int64_t role = insert("INSERT INTO project_roles (project_id, name) VALUES (?, 'Tester')", {w.project});
  const int64_t version = insert("INSERT INTO project_versions (project_id, name) VALUES (?, 'v1')", {w.project});
  insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'linux')", {version});
  insert("INSERT INTO project_membership_user (project_id, user_id, role_id) VALUES (?, ?, ?)", {w.project, w.user, role});
  insert("INSERT INTO test_case_labels (test_case, label) VALUES (?, ?)", {w.caseID, label});
  insert("INSERT INTO test_sequence_labels (test_sequence, label) VALUES (?, ?)", {w.sequence, label});
  insert("INSERT INTO test_steps (test_case_version_id, step_index) VALUES (?, 0)", {w.caseVersion});
  const int64_t pre = insert("INSERT INTO test_case_preconditions (test_version, content) VALUES (?, 'x')", {w.caseVersion});
  const int64_t seqPre =
      insert("INSERT INTO test_sequence_preconditions (test_version, content) VALUES (?, 'y')", {w.sequenceVersion});
  insert("INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant) "
         "VALUES (?, 'v1', 'linux')",
         {w.caseVersion});
  // A listed case cannot be deleted alone, as StoredVersionsKeepWhatTheyList shows. With this row
  // in place the test proves that the hold does not block the delete of the whole project, where
  // sequence and case go together.
  insert("INSERT INTO test_sequence_version_test_cases (test_sequence_version, test_case, case_index) VALUES (?, ?, 0)",
         {w.sequenceVersion, w.caseID});
  const int64_t seqProt = insert(
      "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, test_version, project_row_id) VALUES (1, ?, 1, ?)",
      {w.sequence, w.project});
  // The column test_sequence takes the row id of a sequence protocol here, not that of a sequence:
  // it ties the case's run to the sequence run it was part of.
  const int64_t caseProt = insert(
      "INSERT INTO test_case_protocols (protocol_nr, test_case, test_version, test_sequence, project_row_id) "
      "VALUES (1, ?, 1, ?, ?)",
      {w.caseID, seqProt, w.project});
  // The column test_case takes the row id of the case protocol made above, not w.caseID.
  insert("INSERT INTO test_case_step_protocols (test_case, case_protocol) VALUES (?, 1)", {caseProt});
  insert("INSERT INTO test_case_protocols_precondition_results (protocol_id, precondition_id) VALUES (?, ?)",
         {caseProt, pre});
  insert("INSERT INTO test_sequence_protocols_precondition_results (protocol_id, precondition_id) VALUES (?, ?)",
         {seqProt, seqPre});
  const int64_t list = insert("INSERT INTO todo_lists (user_id) VALUES (?)", {w.user});
  // With reference_type 2 the reference_id is that of a project version, so this task depends on
  // the project through its reference as well as through project_id.
  insert("INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
         "VALUES (0, ?, ?, ?, ?, 2)",
         {list, w.user, w.project, version});
  // One comment on each kind of test in alice's project and one on bob's case. A comment names its
  // test by number and kind, so its removal has to honour both.
  insert("INSERT INTO comment (test_id, is_case, text) VALUES (?, 1, 'c')", {w.caseID});
  insert("INSERT INTO comment (test_id, is_case, text) VALUES (?, 0, 's')", {w.sequence});
  insert("INSERT INTO comment (test_id, is_case, text) VALUES (?, 1, 'kept')", {kept.caseID});

  // The only delete in the test. All that vanishes besides this row has to be removed by the
  // schema itself.
  e().Exec("DELETE FROM projects WHERE id = ?", {w.project});

  // world() puts nothing into these tables, so bob has no rows in them and the right count is
  // exactly 0. Tables that world() does fill are checked against 1 further down.
  for (const char* t : {"project_labels", "project_roles", "project_versions", "project_variants",
                        "project_membership_user", "test_case_labels", "test_sequence_labels", "test_steps",
                        "test_case_preconditions", "test_sequence_preconditions", "test_case_version_project_variants",
                        "test_sequence_version_test_cases", "test_case_protocols", "test_case_step_protocols",
                        "test_sequence_protocols", "test_case_protocols_precondition_results",
                        "test_sequence_protocols_precondition_results", "todo_items"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(count(t), 0);
  }
  EXPECT_EQ(count("test_cases"), 1);  // bob's
  EXPECT_EQ(count("test_case_versions"), 1);
  EXPECT_EQ(count("test_sequences"), 1);
  // alice's comments were stored before bob's, so a leftover with a lower id would be expected at
  // [0] in place of 'kept'.
  EXPECT_EQ(e().Query("SELECT text FROM comment")[0].Text("text"), "kept");
  EXPECT_EQ(count("todo_lists"), 1);  // the user's list stays
}

// Puts a task and a comment on a case and on a sequence with the same id, then deletes one test
// after the other. A clean-up that matched the id without the kind would take the other test's
// rows too.
TEST_F(SchemaTest, TasksAndCommentsGoWithTheirTestOfTheRightKind) {
  const World w = world();
  // Cases and sequences count their ids apart: the first of each is 1, so
  // only the kind tells them apart.
  ASSERT_EQ(w.caseID, w.sequence);
  // The same number as w.caseID, under a name that marks its use as the sequence's id in the rows
  // below.
  const int64_t twin = w.sequence;
  const int64_t list = insert("INSERT INTO todo_lists (user_id) VALUES (?)", {w.user});
  const char* item =
      "INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
      "VALUES (?, ?, ?, ?, ?, ?)";
  // Type 0 refers to a case and type 1 to a sequence. The indexes differ because a list holds each
  // index once.
  insert(item, {0, list, w.user, w.project, w.caseID, 0});
  insert(item, {1, list, w.user, w.project, twin, 1});
  insert("INSERT INTO comment (test_id, is_case, text) VALUES (?, 1, 'on the case')", {w.caseID});
  insert("INSERT INTO comment (test_id, is_case, text) VALUES (?, 0, 'on the sequence')", {twin});

  // Both tasks carry the same reference_id, so the survivor is recognised by its type: 1, the one
  // on the sequence. The comments are told apart by their text.
  e().Exec("DELETE FROM test_cases WHERE id = ?", {w.caseID});
  EXPECT_EQ(e().Query("SELECT reference_type FROM todo_items")[0].Int("reference_type"), 1);
  EXPECT_EQ(e().Query("SELECT text FROM comment")[0].Text("text"), "on the sequence");

  // The rows of the other kind must go as well, which leaves both tables empty.
  e().Exec("DELETE FROM test_sequences WHERE id = ?", {twin});
  EXPECT_EQ(count("todo_items"), 0);
  EXPECT_EQ(count("comment"), 0);
}

// A stored version keeps what it lists: its SUT variants by name, so that
// the project's rows may go; and its cases, so that a listed case cannot go
// alone. With the sequence, or the whole project, its places go too.
TEST_F(SchemaTest, StoredVersionsKeepWhatTheyList) {
  // Runs in two halves: first the variant names that a case version holds, then the case that a
  // sequence version lists. The order of the deletes in the second half matters, since each step
  // relies on what the one before left.
  const World w = world();
  const int64_t version = insert("INSERT INTO project_versions (project_id, name) VALUES (?, 'v1')", {w.project});
  insert("INSERT INTO project_variants (version_id, name) VALUES (?, 'linux')", {version});
  insert("INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant) "
         "VALUES (?, 'v1', 'linux')",
         {w.caseVersion});
  // Takes the version row and, through it, the variant row, which the next line confirms. The link
  // row of the case version has to outlive both.
  e().Exec("DELETE FROM project_versions");
  EXPECT_EQ(count("project_variants"), 0);
  // The link holds the texts 'v1' and 'linux' rather than row ids, so it still reads "v1/linux"
  // with nothing left to look up. at(0) throws if the link went too.
  EXPECT_EQ(e().Query("SELECT sut_version || '/' || sut_variant AS v FROM test_case_version_project_variants")
                .at(0)
                .Text("v"),
            "v1/linux");

  insert("INSERT INTO test_sequence_version_test_cases (test_sequence_version, test_case, case_index) VALUES (?, ?, 0)",
         {w.sequenceVersion, w.caseID});
  // The refused delete must change nothing, so the case and its place in the sequence are both
  // counted afterwards.
  EXPECT_THROW(e().Exec("DELETE FROM test_cases WHERE id = ?", {w.caseID}), SQLite::Exception);
  EXPECT_EQ(count("test_cases"), 1);
  EXPECT_EQ(count("test_sequence_version_test_cases"), 1);
  // Deleting the sequence takes its version and with it the place that held the case.
  e().Exec("DELETE FROM test_sequences WHERE id = ?", {w.sequence});
  EXPECT_EQ(count("test_sequence_version_test_cases"), 0);
  // The same statement that threw above now succeeds, as no sequence version lists the case any
  // more. The variant link on the case's version does not hold it back.
  e().Exec("DELETE FROM test_cases WHERE id = ?", {w.caseID});
  EXPECT_EQ(count("test_cases"), 0);
}

// A task's reference_type decides which table its reference_id points into, which a foreign key
// cannot express, as it names one fixed table. The test first tries references without a target,
// then what becomes of a case protocol when its sequence protocol goes.
TEST_F(SchemaTest, ReferencesThatNoForeignKeyCanHoldAreChecked) {
  const World w = world();
  const int64_t list = insert("INSERT INTO todo_lists (user_id) VALUES (?)", {w.user});
  const char* item =
      "INSERT INTO todo_items (todo_item_index, list_id, author_id, project_id, reference_id, reference_type) "
      "VALUES (?, ?, ?, ?, ?, ?)";
  struct Case {
    int64_t reference;
    int type;
  };
  // The first three are known kinds with an id that does not exist: 50 past the only case and the
  // only sequence, and 999 where no project version is stored. The last has a real case id but the
  // unknown kind 7, so it must be refused for the kind alone.
  for (const auto& [reference, type] : std::vector<Case>{{w.caseID + 50, 0}, {w.sequence + 50, 1}, {999, 2}, {w.caseID, 7}}) {
    SCOPED_TRACE(type);
    // Index 0 can be used each time because a refused row does not occupy it. If one were let
    // through, the later ones would throw for the repeated index and no longer test the reference.
    EXPECT_THROW(insert(item, {0, list, w.user, w.project, reference, type}), SQLite::Exception);
  }
  // No sequence protocol is stored yet, so 42 matches none. The refused row also leaves protocol
  // number 1 free for the insert further down.
  EXPECT_THROW(insert("INSERT INTO test_case_protocols (protocol_nr, test_case, test_sequence, project_row_id) "
                      "VALUES (1, ?, 42, ?)",
                      {w.caseID, w.project}),
               SQLite::Exception);

  // A sequence protocol that goes unties its case protocols, which stay.
  const int64_t seqProt = insert(
      "INSERT INTO test_sequence_protocols (protocol_nr, test_sequence, project_row_id) VALUES (1, ?, ?)",
      {w.sequence, w.project});
  insert("INSERT INTO test_case_protocols (protocol_nr, test_case, test_sequence, project_row_id) VALUES (1, ?, ?, ?)",
         {w.caseID, seqProt, w.project});
  // Removes the sequence and with it its protocol. Row [0] still being there shows that the case
  // protocol stayed, and its test_sequence reading 0 shows that the tie is gone.
  e().Exec("DELETE FROM test_sequences WHERE id = ?", {w.sequence});
  EXPECT_EQ(e().Query("SELECT test_sequence FROM test_case_protocols")[0].Int("test_sequence"), 0);
}

}  // namespace
}  // namespace vrn::store
