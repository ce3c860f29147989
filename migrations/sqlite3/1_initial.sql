-- The whole schema of the stores. Text columns are declared TEXT so that a
-- name like "0001" stays a text; times are stored as "YYYY-MM-DD HH:MM:SS" in
-- UTC, the unset time as the empty text; truth values as 0 and 1. Row ids
-- use AUTOINCREMENT so that no id is ever handed out twice. Rows that belong
-- to a deleted row go with it (ON DELETE CASCADE); references that can point
-- into more than one table are kept by the triggers at the end. Columns that
-- reads join on, and that cascading deletes search, carry an index.
--
-- The tables "system_settings" and "comment" are created by the mapper from
-- their row records at start-up.

-- +migrate Up

-- Users and groups share one name space and one id source: a user's or a
-- group's row takes the id of the owners row of its name.
CREATE TABLE owners (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE
);

-- Accounts; password_hash holds the bcrypt hash.
CREATE TABLE users (
  id INTEGER PRIMARY KEY REFERENCES owners (id) ON DELETE CASCADE,
  name TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  registration_date TEXT NOT NULL DEFAULT '',
  is_admin INTEGER NOT NULL DEFAULT 0,
  biography TEXT NOT NULL DEFAULT '',
  is_shown_public INTEGER NOT NULL DEFAULT 0,
  is_email_public INTEGER NOT NULL DEFAULT 0,
  password_hash BLOB NOT NULL DEFAULT x''
);
CREATE INDEX users_email ON users (email);

-- Groups own projects like users; their members are not stored.
CREATE TABLE groups (
  id INTEGER PRIMARY KEY REFERENCES owners (id) ON DELETE CASCADE,
  name TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL DEFAULT '',
  visibility INTEGER NOT NULL DEFAULT 0,
  creation_date TEXT NOT NULL DEFAULT ''
);

-- Projects; a name is unique per owner. visibility: 1 public, 2 internal, 3 private.
CREATE TABLE projects (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_id INTEGER NOT NULL REFERENCES owners (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  token TEXT NOT NULL DEFAULT '',
  visibility INTEGER NOT NULL DEFAULT 0,
  creation_date TEXT NOT NULL DEFAULT '',
  UNIQUE (owner_id, name)
);

-- The labels of a project, unique by name within it.
CREATE TABLE project_labels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  UNIQUE (project_id, name)
);

-- The roles of a project with their sixteen permission flags, in the order of the permissions.
CREATE TABLE project_roles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  display_project INTEGER NOT NULL DEFAULT 0,
  execute INTEGER NOT NULL DEFAULT 0,
  create_case INTEGER NOT NULL DEFAULT 0,
  edit_case INTEGER NOT NULL DEFAULT 0,
  delete_case INTEGER NOT NULL DEFAULT 0,
  duplicate_case INTEGER NOT NULL DEFAULT 0,
  assign_case INTEGER NOT NULL DEFAULT 0,
  create_sequence INTEGER NOT NULL DEFAULT 0,
  edit_sequence INTEGER NOT NULL DEFAULT 0,
  delete_sequence INTEGER NOT NULL DEFAULT 0,
  duplicate_sequence INTEGER NOT NULL DEFAULT 0,
  assign_sequence INTEGER NOT NULL DEFAULT 0,
  edit_members INTEGER NOT NULL DEFAULT 0,
  edit_project INTEGER NOT NULL DEFAULT 0,
  delete_project INTEGER NOT NULL DEFAULT 0,
  edit_permissions INTEGER NOT NULL DEFAULT 0,
  UNIQUE (project_id, name)
);

-- The SUT versions of a project, keyed by name.
CREATE TABLE project_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  UNIQUE (project_id, name)
);

-- The variants of a SUT version, unique by name within it.
CREATE TABLE project_variants (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  version_id INTEGER NOT NULL REFERENCES project_versions (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  UNIQUE (version_id, name)
);

-- A user's role in a project; every project save writes these rows anew.
CREATE TABLE project_membership_user (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  role_id INTEGER NOT NULL REFERENCES project_roles (id) ON DELETE CASCADE,
  member_since TEXT NOT NULL DEFAULT '',
  UNIQUE (project_id, user_id)
);

-- Test cases; a name is unique per project.
CREATE TABLE test_cases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  UNIQUE (project_id, name)
);

-- The versions of a test case, only ever added; duration in nanoseconds.
CREATE TABLE test_case_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case_id INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  version_nr INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  duration INTEGER NOT NULL DEFAULT 0,
  message TEXT NOT NULL DEFAULT '',
  is_minor INTEGER NOT NULL DEFAULT 0,
  creation_date TEXT NOT NULL DEFAULT '',
  UNIQUE (test_case_id, version_nr)
);

-- The steps of a test case version.
CREATE TABLE test_steps (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case_version_id INTEGER NOT NULL REFERENCES test_case_versions (id) ON DELETE CASCADE,
  step_index INTEGER NOT NULL DEFAULT 0,
  action TEXT NOT NULL DEFAULT '',
  expected_result TEXT NOT NULL DEFAULT ''
);
CREATE INDEX test_steps_version ON test_steps (test_case_version_id, step_index);

-- The preconditions of a test case version (test_version is the version's row id).
CREATE TABLE test_case_preconditions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_version INTEGER NOT NULL REFERENCES test_case_versions (id) ON DELETE CASCADE,
  content TEXT NOT NULL DEFAULT ''
);
CREATE INDEX test_case_preconditions_version ON test_case_preconditions (test_version);

-- The labels of a test case.
CREATE TABLE test_case_labels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  label INTEGER NOT NULL REFERENCES project_labels (id) ON DELETE CASCADE
);
CREATE INDEX test_case_labels_case ON test_case_labels (test_case);
CREATE INDEX test_case_labels_label ON test_case_labels (label);

-- The SUT variants a test case version applies to.
CREATE TABLE test_case_version_project_variants (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case_version INTEGER NOT NULL REFERENCES test_case_versions (id) ON DELETE CASCADE,
  project_variant INTEGER NOT NULL REFERENCES project_variants (id) ON DELETE CASCADE
);
CREATE INDEX test_case_version_project_variants_version ON test_case_version_project_variants (test_case_version);
CREATE INDEX test_case_version_project_variants_variant ON test_case_version_project_variants (project_variant);

-- Test sequences; a name is unique per project.
CREATE TABLE test_sequences (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  UNIQUE (project_id, name)
);

-- The versions of a test sequence, only ever added.
CREATE TABLE test_sequence_versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_sequence_id INTEGER NOT NULL REFERENCES test_sequences (id) ON DELETE CASCADE,
  version_nr INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  message TEXT NOT NULL DEFAULT '',
  is_minor INTEGER NOT NULL DEFAULT 0,
  creation_date TEXT NOT NULL DEFAULT '',
  UNIQUE (test_sequence_id, version_nr)
);

-- The preconditions of a test sequence version (test_version is the version's row id).
CREATE TABLE test_sequence_preconditions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_version INTEGER NOT NULL REFERENCES test_sequence_versions (id) ON DELETE CASCADE,
  content TEXT NOT NULL DEFAULT ''
);
CREATE INDEX test_sequence_preconditions_version ON test_sequence_preconditions (test_version);

-- The labels of a test sequence.
CREATE TABLE test_sequence_labels (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_sequence INTEGER NOT NULL REFERENCES test_sequences (id) ON DELETE CASCADE,
  label INTEGER NOT NULL REFERENCES project_labels (id) ON DELETE CASCADE
);
CREATE INDEX test_sequence_labels_sequence ON test_sequence_labels (test_sequence);
CREATE INDEX test_sequence_labels_label ON test_sequence_labels (label);

-- The ordered test cases of a sequence version; case_index counts from 0.
CREATE TABLE test_sequence_version_test_cases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_sequence_version INTEGER NOT NULL REFERENCES test_sequence_versions (id) ON DELETE CASCADE,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  case_index INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX test_sequence_version_test_cases_version ON test_sequence_version_test_cases (test_sequence_version, case_index);
CREATE INDEX test_sequence_version_test_cases_case ON test_sequence_version_test_cases (test_case);

-- Stored runs of test sequences; test_version is a version number, times in nanoseconds.
CREATE TABLE test_sequence_protocols (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  protocol_nr INTEGER NOT NULL,
  test_sequence INTEGER NOT NULL REFERENCES test_sequences (id) ON DELETE CASCADE,
  test_version INTEGER NOT NULL DEFAULT 0,
  project_row_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  result TEXT NOT NULL DEFAULT '',
  tester TEXT NOT NULL DEFAULT '',
  is_anonymous INTEGER NOT NULL DEFAULT 0,
  sut_version TEXT NOT NULL DEFAULT '',
  sut_variant TEXT NOT NULL DEFAULT '',
  execution_date TEXT NOT NULL DEFAULT '',
  other_needed_time INTEGER NOT NULL DEFAULT 0,
  UNIQUE (test_sequence, protocol_nr)
);
CREATE INDEX test_sequence_protocols_project ON test_sequence_protocols (project_row_id);

-- Stored runs of test cases; test_sequence is 0 or the sequence protocol of
-- the run that made this one (kept by triggers below).
CREATE TABLE test_case_protocols (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  protocol_nr INTEGER NOT NULL,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  test_version INTEGER NOT NULL DEFAULT 0,
  test_sequence INTEGER NOT NULL DEFAULT 0,
  project_row_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  tester TEXT NOT NULL DEFAULT '',
  is_anonymous INTEGER NOT NULL DEFAULT 0,
  sut_version TEXT NOT NULL DEFAULT '',
  sut_variant TEXT NOT NULL DEFAULT '',
  execution_date TEXT NOT NULL DEFAULT '',
  result TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL DEFAULT '',
  other_needed_time INTEGER NOT NULL DEFAULT 0,
  UNIQUE (test_case, protocol_nr)
);
CREATE INDEX test_case_protocols_project ON test_case_protocols (project_row_id);
CREATE INDEX test_case_protocols_test_sequence ON test_case_protocols (test_sequence);

-- The step results of a case protocol (test_case is the case protocol's row id).
CREATE TABLE test_case_step_protocols (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case INTEGER NOT NULL REFERENCES test_case_protocols (id) ON DELETE CASCADE,
  case_protocol INTEGER NOT NULL DEFAULT 0,
  needed_time INTEGER NOT NULL DEFAULT 0,
  observed_behavior TEXT NOT NULL DEFAULT '',
  result TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL DEFAULT '',
  visited INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX test_case_step_protocols_protocol ON test_case_step_protocols (test_case);

-- What a case protocol recorded for each precondition.
CREATE TABLE test_case_protocols_precondition_results (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  protocol_id INTEGER NOT NULL REFERENCES test_case_protocols (id) ON DELETE CASCADE,
  precondition_id INTEGER NOT NULL REFERENCES test_case_preconditions (id) ON DELETE CASCADE,
  precondition_result TEXT NOT NULL DEFAULT ''
);
CREATE INDEX test_case_protocols_precondition_results_protocol ON test_case_protocols_precondition_results (protocol_id);
CREATE INDEX test_case_protocols_precondition_results_precondition ON test_case_protocols_precondition_results (precondition_id);

-- What a sequence protocol recorded for each precondition.
CREATE TABLE test_sequence_protocols_precondition_results (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  protocol_id INTEGER NOT NULL REFERENCES test_sequence_protocols (id) ON DELETE CASCADE,
  precondition_id INTEGER NOT NULL REFERENCES test_sequence_preconditions (id) ON DELETE CASCADE,
  precondition_result TEXT NOT NULL DEFAULT ''
);
CREATE INDEX test_sequence_protocols_precondition_results_protocol ON test_sequence_protocols_precondition_results (protocol_id);
CREATE INDEX test_sequence_protocols_precondition_results_precondition ON test_sequence_protocols_precondition_results (precondition_id);

-- One task list per user.
CREATE TABLE todo_lists (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL UNIQUE REFERENCES users (id) ON DELETE CASCADE
);

-- The tasks of a list. reference_type 0: reference_id is a test_cases row,
-- 1: a test_sequences row, 2: a project_versions row (kept by triggers below).
CREATE TABLE todo_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  todo_item_index INTEGER NOT NULL,
  list_id INTEGER NOT NULL REFERENCES todo_lists (id) ON DELETE CASCADE,
  author_id INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  type INTEGER NOT NULL DEFAULT 0,
  reference_id INTEGER NOT NULL,
  reference_type INTEGER NOT NULL,
  deadline TEXT NOT NULL DEFAULT '',
  creation_date TEXT NOT NULL DEFAULT '',
  done INTEGER NOT NULL DEFAULT 0,
  UNIQUE (list_id, todo_item_index)
);
CREATE INDEX todo_items_reference ON todo_items (reference_type, reference_id);

-- Tasks and comments point at a test case or a test sequence by row id and
-- kind, which no foreign key can express: these triggers keep them.

-- +migrate StatementBegin
CREATE TRIGGER test_cases_delete_references AFTER DELETE ON test_cases
BEGIN
  DELETE FROM todo_items WHERE reference_type = 0 AND reference_id = OLD.id;
  DELETE FROM comment WHERE is_case = 1 AND test_id = OLD.id;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER test_sequences_delete_references AFTER DELETE ON test_sequences
BEGIN
  DELETE FROM todo_items WHERE reference_type = 1 AND reference_id = OLD.id;
  DELETE FROM comment WHERE is_case = 0 AND test_id = OLD.id;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER project_versions_delete_references AFTER DELETE ON project_versions
BEGIN
  DELETE FROM todo_items WHERE reference_type = 2 AND reference_id = OLD.id;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER todo_items_insert_reference BEFORE INSERT ON todo_items
BEGIN
  SELECT RAISE(ABORT, 'todo item refers to a missing test case, test sequence or SUT version')
  WHERE NOT CASE NEW.reference_type
    WHEN 0 THEN EXISTS (SELECT 1 FROM test_cases WHERE id = NEW.reference_id)
    WHEN 1 THEN EXISTS (SELECT 1 FROM test_sequences WHERE id = NEW.reference_id)
    WHEN 2 THEN EXISTS (SELECT 1 FROM project_versions WHERE id = NEW.reference_id)
    ELSE 0
  END;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER todo_items_update_reference BEFORE UPDATE OF reference_id, reference_type ON todo_items
BEGIN
  SELECT RAISE(ABORT, 'todo item refers to a missing test case, test sequence or SUT version')
  WHERE NOT CASE NEW.reference_type
    WHEN 0 THEN EXISTS (SELECT 1 FROM test_cases WHERE id = NEW.reference_id)
    WHEN 1 THEN EXISTS (SELECT 1 FROM test_sequences WHERE id = NEW.reference_id)
    WHEN 2 THEN EXISTS (SELECT 1 FROM project_versions WHERE id = NEW.reference_id)
    ELSE 0
  END;
END;
-- +migrate StatementEnd

-- A case protocol's tie to its sequence protocol: 0 or an existing row, and
-- back to 0 when the sequence protocol goes (the case protocol stays a
-- protocol of its test case).

-- +migrate StatementBegin
CREATE TRIGGER test_case_protocols_insert_sequence BEFORE INSERT ON test_case_protocols
WHEN NEW.test_sequence <> 0 AND NOT EXISTS (SELECT 1 FROM test_sequence_protocols WHERE id = NEW.test_sequence)
BEGIN
  SELECT RAISE(ABORT, 'case protocol refers to a missing sequence protocol');
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER test_case_protocols_update_sequence BEFORE UPDATE OF test_sequence ON test_case_protocols
WHEN NEW.test_sequence <> 0 AND NOT EXISTS (SELECT 1 FROM test_sequence_protocols WHERE id = NEW.test_sequence)
BEGIN
  SELECT RAISE(ABORT, 'case protocol refers to a missing sequence protocol');
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER test_sequence_protocols_delete_ties AFTER DELETE ON test_sequence_protocols
BEGIN
  UPDATE test_case_protocols SET test_sequence = 0 WHERE test_sequence = OLD.id;
END;
-- +migrate StatementEnd

-- +migrate Down
DROP TABLE todo_items;
DROP TABLE todo_lists;
DROP TABLE test_sequence_protocols_precondition_results;
DROP TABLE test_case_protocols_precondition_results;
DROP TABLE test_case_step_protocols;
DROP TABLE test_case_protocols;
DROP TABLE test_sequence_protocols;
DROP TABLE test_sequence_version_test_cases;
DROP TABLE test_sequence_labels;
DROP TABLE test_sequence_preconditions;
DROP TABLE test_sequence_versions;
DROP TABLE test_sequences;
DROP TABLE test_case_version_project_variants;
DROP TABLE test_case_labels;
DROP TABLE test_case_preconditions;
DROP TABLE test_steps;
DROP TABLE test_case_versions;
DROP TABLE test_cases;
DROP TABLE project_membership_user;
DROP TABLE project_variants;
DROP TABLE project_versions;
DROP TABLE project_roles;
DROP TABLE project_labels;
DROP TABLE projects;
DROP TABLE groups;
DROP TABLE users;
DROP TABLE owners;
