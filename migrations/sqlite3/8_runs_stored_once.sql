-- A run and a comment are stored once, however often their save is sent (a
-- double click, a retry after an answer that was lost): the page names each
-- run and each comment it writes with a random run id, and a save whose run
-- id its test holds already stores nothing. Rows stored without one keep the
-- empty text, which the unique keys leave out.
--
-- The comment table is made by the mapper from its record after the
-- migrations; a new database gets it here first, as the mapper would make
-- it, so that the run id and its key come in the same way for old and new
-- databases.

-- +migrate Up
ALTER TABLE test_case_protocols ADD COLUMN run_id TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX test_case_protocols_run ON test_case_protocols (test_case, run_id) WHERE run_id <> '';

ALTER TABLE test_sequence_protocols ADD COLUMN run_id TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX test_sequence_protocols_run ON test_sequence_protocols (test_sequence, run_id)
  WHERE run_id <> '';

CREATE TABLE IF NOT EXISTS comment (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "created_at" DATETIME,
  "updated_at" DATETIME,
  "deleted_at" DATETIME,
  "test_id" INTEGER,
  "author_id" TEXT,
  "text" TEXT,
  "test_version_nr" INTEGER,
  "is_case" INTEGER,
  "is_edit" INTEGER NOT NULL DEFAULT 0
);
ALTER TABLE comment ADD COLUMN run_id TEXT NOT NULL DEFAULT '';
CREATE UNIQUE INDEX comment_run ON comment (is_case, test_id, run_id) WHERE run_id <> '';

-- +migrate Down
DROP INDEX comment_run;
ALTER TABLE comment DROP COLUMN run_id;
DROP INDEX test_sequence_protocols_run;
ALTER TABLE test_sequence_protocols DROP COLUMN run_id;
DROP INDEX test_case_protocols_run;
ALTER TABLE test_case_protocols DROP COLUMN run_id;
