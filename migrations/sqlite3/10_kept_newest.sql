-- What the case list, the dashboard and a build's report derive from every
-- version and run of every case, kept beside them, so that each reads one
-- range of one table:
--
-- newest_case_versions: each case's newest version (the highest number),
--   with what the case list shows of it, in name order per project.
-- newest_case_runs: the newest run of each case per SUT version and variant
--   by the dashboard's rule: the latest execution date and, among runs of
--   one date, the one stored last; runs without a date never count.
-- case_version_reports: per case and SUT version (one that its newest
--   version lists, or one it was run for, and no other), whether the newest
--   version lists it and the result of the run stored last for it, whatever
--   its variant and date: what a build's report asks.
--
-- The triggers below keep them in the statement, and so the transaction,
-- of every write that changes what they derive from: a new version, a new
-- SUT link of the newest version, a new run, a renamed case. Versions, their
-- links and runs are only ever added, and go only with their case (or its
-- project), whose kept rows go with it by their keys; a dropped SUT version
-- or variant changes no stored version or run, and so none of these rows.
--
-- These tables rest on that: nothing follows an UPDATE or a DELETE of a
-- version, a SUT link or a run (other than of the whole case), nor of a
-- case's project_id. A write that would change or drop one of them on its
-- own must bring, in a migration of its own, the triggers that follow it;
-- else the case list, the dashboard and every build's report go on showing
-- what is no longer stored. KeptNewestDifferences (store/kept_newest.h)
-- tells whether they agree.

-- +migrate Up
CREATE TABLE newest_case_versions (
  project_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  version_id INTEGER NOT NULL,
  version_nr INTEGER NOT NULL,
  message TEXT NOT NULL,
  is_minor INTEGER NOT NULL,
  creation_date TEXT NOT NULL,
  PRIMARY KEY (project_id, name)
) WITHOUT ROWID;
CREATE UNIQUE INDEX newest_case_versions_case ON newest_case_versions (test_case);

CREATE TABLE newest_case_runs (
  project_row_id INTEGER NOT NULL,
  sut_variant TEXT NOT NULL,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  sut_version TEXT NOT NULL,
  protocol_id INTEGER NOT NULL,
  execution_date TEXT NOT NULL,
  protocol_nr INTEGER NOT NULL,
  test_version INTEGER NOT NULL,
  result TEXT NOT NULL,
  PRIMARY KEY (project_row_id, sut_variant, test_case, sut_version)
) WITHOUT ROWID;
CREATE INDEX newest_case_runs_case ON newest_case_runs (test_case);

CREATE TABLE case_version_reports (
  project_row_id INTEGER NOT NULL,
  sut_version TEXT NOT NULL,
  name TEXT NOT NULL,
  test_case INTEGER NOT NULL REFERENCES test_cases (id) ON DELETE CASCADE,
  concerned INTEGER NOT NULL DEFAULT 0,
  last_protocol_id INTEGER NOT NULL DEFAULT 0,
  last_result TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (project_row_id, sut_version, name)
) WITHOUT ROWID;
CREATE INDEX case_version_reports_case ON case_version_reports (test_case, sut_version);

-- What the databases hold so far, by the same rules.
INSERT INTO newest_case_versions
  (project_id, name, test_case, version_id, version_nr, message, is_minor, creation_date)
  SELECT c.project_id, c.name, c.id, v.id, v.version_nr, v.message, v.is_minor, v.creation_date
  FROM test_cases c JOIN test_case_versions v ON v.id =
    (SELECT x.id FROM test_case_versions x WHERE x.test_case_id = c.id ORDER BY x.version_nr DESC LIMIT 1);

INSERT INTO newest_case_runs
  (project_row_id, sut_variant, test_case, sut_version, protocol_id, execution_date, protocol_nr, test_version, result)
  SELECT project_row_id, sut_variant, test_case, sut_version, id, execution_date, protocol_nr, test_version, result
  FROM (SELECT p.*, row_number() OVER (PARTITION BY p.project_row_id, p.sut_variant, p.test_case, p.sut_version
                                       ORDER BY p.execution_date DESC, p.id DESC) AS place
        FROM test_case_protocols p WHERE p.execution_date <> '')
  WHERE place = 1;

INSERT INTO case_version_reports
  (project_row_id, sut_version, name, test_case, concerned, last_protocol_id, last_result)
  SELECT c.project_id, s.sut_version, c.name, c.id, s.concerned, s.last_protocol_id, COALESCE(p.result, '')
  FROM (SELECT test_case, sut_version, max(concerned) AS concerned, max(last_protocol_id) AS last_protocol_id
        FROM (SELECT h.test_case, l.sut_version, 1 AS concerned, 0 AS last_protocol_id
              FROM newest_case_versions h
              JOIN test_case_version_project_variants l ON l.test_case_version = h.version_id
              UNION ALL
              SELECT p.test_case, p.sut_version, 0, max(p.id) FROM test_case_protocols p
              GROUP BY p.test_case, p.sut_version)
        GROUP BY test_case, sut_version) s
  JOIN test_cases c ON c.id = s.test_case
  LEFT JOIN test_case_protocols p ON p.id = s.last_protocol_id;

-- +migrate StatementBegin
CREATE TRIGGER test_case_versions_keep_newest AFTER INSERT ON test_case_versions
BEGIN
  INSERT INTO newest_case_versions
    (project_id, name, test_case, version_id, version_nr, message, is_minor, creation_date)
    SELECT c.project_id, c.name, c.id, NEW.id, NEW.version_nr, NEW.message, NEW.is_minor, NEW.creation_date
    FROM test_cases c WHERE c.id = NEW.test_case_id
    ON CONFLICT (project_id, name) DO UPDATE SET
      version_id = excluded.version_id, version_nr = excluded.version_nr, message = excluded.message,
      is_minor = excluded.is_minor, creation_date = excluded.creation_date
    WHERE excluded.version_nr > newest_case_versions.version_nr;
  -- A new newest version lists no SUT version yet: its links follow it.
  -- What was kept only for the version before goes.
  DELETE FROM case_version_reports
    WHERE test_case = NEW.test_case_id AND last_protocol_id = 0
      AND (SELECT h.version_id FROM newest_case_versions h WHERE h.test_case = NEW.test_case_id) = NEW.id;
  UPDATE case_version_reports SET concerned = 0
    WHERE test_case = NEW.test_case_id
      AND (SELECT h.version_id FROM newest_case_versions h WHERE h.test_case = NEW.test_case_id) = NEW.id;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER test_case_version_project_variants_keep_newest AFTER INSERT ON test_case_version_project_variants
BEGIN
  INSERT INTO case_version_reports (project_row_id, sut_version, name, test_case, concerned)
    SELECT h.project_id, NEW.sut_version, h.name, h.test_case, 1 FROM newest_case_versions h
    WHERE h.test_case = (SELECT v.test_case_id FROM test_case_versions v WHERE v.id = NEW.test_case_version)
      AND h.version_id = NEW.test_case_version
    ON CONFLICT (project_row_id, sut_version, name) DO UPDATE SET concerned = 1;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER test_case_protocols_keep_newest AFTER INSERT ON test_case_protocols
BEGIN
  INSERT INTO case_version_reports (project_row_id, sut_version, name, test_case, last_protocol_id, last_result)
    SELECT NEW.project_row_id, NEW.sut_version, c.name, c.id, NEW.id, NEW.result FROM test_cases c
    WHERE c.id = NEW.test_case
    ON CONFLICT (project_row_id, sut_version, name) DO UPDATE SET
      last_protocol_id = excluded.last_protocol_id, last_result = excluded.last_result;
  INSERT INTO newest_case_runs
    (project_row_id, sut_variant, test_case, sut_version, protocol_id, execution_date, protocol_nr, test_version,
     result)
    SELECT NEW.project_row_id, NEW.sut_variant, NEW.test_case, NEW.sut_version, NEW.id, NEW.execution_date,
           NEW.protocol_nr, NEW.test_version, NEW.result
    WHERE NEW.execution_date <> ''
    ON CONFLICT (project_row_id, sut_variant, test_case, sut_version) DO UPDATE SET
      protocol_id = excluded.protocol_id, execution_date = excluded.execution_date,
      protocol_nr = excluded.protocol_nr, test_version = excluded.test_version, result = excluded.result
    WHERE excluded.execution_date >= newest_case_runs.execution_date;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER test_cases_keep_newest_names AFTER UPDATE OF name ON test_cases
BEGIN
  UPDATE newest_case_versions SET name = NEW.name WHERE test_case = NEW.id;
  UPDATE case_version_reports SET name = NEW.name WHERE test_case = NEW.id;
END;
-- +migrate StatementEnd

-- +migrate Down
DROP TRIGGER test_cases_keep_newest_names;
DROP TRIGGER test_case_protocols_keep_newest;
DROP TRIGGER test_case_version_project_variants_keep_newest;
DROP TRIGGER test_case_versions_keep_newest;
DROP TABLE case_version_reports;
DROP TABLE newest_case_runs;
DROP TABLE newest_case_versions;
