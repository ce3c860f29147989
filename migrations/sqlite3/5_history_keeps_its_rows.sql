-- A stored case version, sequence version or protocol changes only when a
-- write targets it. Three links let other writes reach into them; each is
-- cut here, keeping every row stored so far:
--
-- 1. The SUT links of case versions named rows of project_variants and went
--    with them, so that removing a SUT version or a variant from the project
--    took it out of every stored version that listed it. A link now holds
--    the names of the SUT version and the variant, copied from the rows it
--    named; the project's rows may go and come back, the version keeps what
--    it listed. The links are copied by case version and variant row id, so
--    that their own row ids keep the order in which the variants were
--    first stored, which reads follow.
-- 2. A place of a case in a sequence version went with the case. The
--    reference now refuses a delete of a listed case; a deletion of the whole
--    project or sequence still takes the places with it, as the check comes
--    at the end of that one statement.
-- 3. A sequence protocol learns its case protocols from their ties to it. It
--    now also keeps their number, so that a read can tell a whole protocol
--    from one that lost case protocols. Protocols stored so far take the
--    number of the ties they have.

-- +migrate Up
-- Each table is copied aside, made anew under its name and filled again:
-- renaming a table would make SQLite check every trigger, and those of the
-- initial schema name the comment table, which the mapper makes only after
-- the migrations.
CREATE TEMP TABLE old_variant_links AS
  SELECT l.test_case_version, sv.name AS sut_version, pv.name AS sut_variant
  FROM test_case_version_project_variants l
  JOIN project_variants pv ON pv.id = l.project_variant
  JOIN project_versions sv ON sv.id = pv.version_id
  ORDER BY l.test_case_version, pv.id;
CREATE TEMP TABLE old_link_ids AS
  SELECT seq FROM sqlite_sequence WHERE name = 'test_case_version_project_variants';
DROP TABLE test_case_version_project_variants;
CREATE TABLE test_case_version_project_variants (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case_version INTEGER NOT NULL REFERENCES test_case_versions (id) ON DELETE CASCADE,
  sut_version TEXT NOT NULL,
  sut_variant TEXT NOT NULL
);
-- Ids are never handed out twice: the copied rows count on from the old ones.
INSERT INTO sqlite_sequence (name, seq) SELECT 'test_case_version_project_variants', seq FROM old_link_ids;
INSERT INTO test_case_version_project_variants (test_case_version, sut_version, sut_variant)
  SELECT test_case_version, sut_version, sut_variant FROM old_variant_links ORDER BY rowid;
CREATE UNIQUE INDEX test_case_version_project_variants_link
  ON test_case_version_project_variants (test_case_version, sut_version, sut_variant);
DROP TABLE old_variant_links;
DROP TABLE old_link_ids;

CREATE TEMP TABLE old_places AS SELECT * FROM test_sequence_version_test_cases;
CREATE TEMP TABLE old_place_ids AS
  SELECT seq FROM sqlite_sequence WHERE name = 'test_sequence_version_test_cases';
DROP TABLE test_sequence_version_test_cases;
CREATE TABLE test_sequence_version_test_cases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_sequence_version INTEGER NOT NULL REFERENCES test_sequence_versions (id) ON DELETE CASCADE,
  test_case INTEGER NOT NULL REFERENCES test_cases (id),
  case_index INTEGER NOT NULL DEFAULT 0
);
INSERT INTO sqlite_sequence (name, seq) SELECT 'test_sequence_version_test_cases', seq FROM old_place_ids;
INSERT INTO test_sequence_version_test_cases (id, test_sequence_version, test_case, case_index)
  SELECT id, test_sequence_version, test_case, case_index FROM old_places ORDER BY id;
CREATE INDEX test_sequence_version_test_cases_version
  ON test_sequence_version_test_cases (test_sequence_version, case_index);
CREATE INDEX test_sequence_version_test_cases_case ON test_sequence_version_test_cases (test_case);
DROP TABLE old_places;
DROP TABLE old_place_ids;

ALTER TABLE test_sequence_protocols ADD COLUMN case_protocol_count INTEGER NOT NULL DEFAULT 0;
UPDATE test_sequence_protocols
  SET case_protocol_count = (SELECT COUNT(*) FROM test_case_protocols c WHERE c.test_sequence = test_sequence_protocols.id);

-- +migrate Down
ALTER TABLE test_sequence_protocols DROP COLUMN case_protocol_count;

CREATE TEMP TABLE old_places AS SELECT * FROM test_sequence_version_test_cases;
DROP TABLE test_sequence_version_test_cases;
CREATE TABLE test_sequence_version_test_cases (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_sequence_version INTEGER NOT NULL REFERENCES test_sequence_versions (id) ON DELETE CASCADE,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  case_index INTEGER NOT NULL DEFAULT 0
);
INSERT INTO test_sequence_version_test_cases (id, test_sequence_version, test_case, case_index)
  SELECT id, test_sequence_version, test_case, case_index FROM old_places ORDER BY id;
CREATE INDEX test_sequence_version_test_cases_version
  ON test_sequence_version_test_cases (test_sequence_version, case_index);
CREATE INDEX test_sequence_version_test_cases_case ON test_sequence_version_test_cases (test_case);
DROP TABLE old_places;

-- Only the names the project still has can link again.
CREATE TEMP TABLE old_variant_links AS
  SELECT l.test_case_version, pv.id AS project_variant
  FROM test_case_version_project_variants l
  JOIN test_case_versions v ON v.id = l.test_case_version
  JOIN test_cases c ON c.id = v.test_case_id
  JOIN project_versions sv ON sv.project_id = c.project_id AND sv.name = l.sut_version
  JOIN project_variants pv ON pv.version_id = sv.id AND pv.name = l.sut_variant
  ORDER BY l.id;
DROP TABLE test_case_version_project_variants;
CREATE TABLE test_case_version_project_variants (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  test_case_version INTEGER NOT NULL REFERENCES test_case_versions (id) ON DELETE CASCADE,
  project_variant INTEGER NOT NULL REFERENCES project_variants (id) ON DELETE CASCADE
);
INSERT INTO test_case_version_project_variants (test_case_version, project_variant)
  SELECT test_case_version, project_variant FROM old_variant_links ORDER BY rowid;
CREATE UNIQUE INDEX test_case_version_project_variants_link
  ON test_case_version_project_variants (test_case_version, project_variant);
CREATE INDEX test_case_version_project_variants_variant ON test_case_version_project_variants (project_variant);
DROP TABLE old_variant_links;
