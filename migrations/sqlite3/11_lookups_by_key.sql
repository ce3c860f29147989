-- Rows that a page or a write looks up by a key the tables had no index on,
-- so that each reads what it looks for alone, whatever number of rows the
-- site holds:
-- - the comments of a test, which its page reads and its deletion deletes;
-- - the tasks of a project, which go with the project.
--
-- comment_totals keeps, per test, how many comments it holds and how many
-- bytes of text they hold together, which a new comment or a longer text
-- may not take beyond their limits. The triggers below keep it in the
-- statement, and so the transaction, of every write of a comment: a new
-- one, a changed text, a deleted one (with its test, too); rows marked
-- deleted but kept count as well. A test without comments has no row.
--
-- The comment table is made by the mapper from its record; migration 8
-- made it for a new database already.

-- +migrate Up
CREATE INDEX comment_test ON comment (is_case, test_id);
CREATE INDEX todo_items_project ON todo_items (project_id);

CREATE TABLE comment_totals (
  is_case INTEGER NOT NULL,
  test_id INTEGER NOT NULL,
  comments INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  PRIMARY KEY (is_case, test_id)
) WITHOUT ROWID;

INSERT INTO comment_totals (is_case, test_id, comments, bytes)
  SELECT IFNULL(is_case, 0), IFNULL(test_id, 0), COUNT(*), IFNULL(SUM(LENGTH(CAST(text AS BLOB))), 0)
  FROM comment GROUP BY IFNULL(is_case, 0), IFNULL(test_id, 0);

-- +migrate StatementBegin
CREATE TRIGGER comment_totals_insert AFTER INSERT ON comment
BEGIN
  INSERT INTO comment_totals (is_case, test_id, comments, bytes)
    VALUES (IFNULL(NEW.is_case, 0), IFNULL(NEW.test_id, 0), 1, IFNULL(LENGTH(CAST(NEW.text AS BLOB)), 0))
    ON CONFLICT (is_case, test_id) DO UPDATE SET
      comments = comments + 1, bytes = bytes + excluded.bytes;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER comment_totals_delete AFTER DELETE ON comment
BEGIN
  UPDATE comment_totals SET comments = comments - 1, bytes = bytes - IFNULL(LENGTH(CAST(OLD.text AS BLOB)), 0)
    WHERE is_case = IFNULL(OLD.is_case, 0) AND test_id = IFNULL(OLD.test_id, 0);
  DELETE FROM comment_totals
    WHERE is_case = IFNULL(OLD.is_case, 0) AND test_id = IFNULL(OLD.test_id, 0) AND comments <= 0;
END;
-- +migrate StatementEnd

-- +migrate StatementBegin
CREATE TRIGGER comment_totals_update AFTER UPDATE OF text, is_case, test_id ON comment
BEGIN
  UPDATE comment_totals SET comments = comments - 1, bytes = bytes - IFNULL(LENGTH(CAST(OLD.text AS BLOB)), 0)
    WHERE is_case = IFNULL(OLD.is_case, 0) AND test_id = IFNULL(OLD.test_id, 0);
  DELETE FROM comment_totals
    WHERE is_case = IFNULL(OLD.is_case, 0) AND test_id = IFNULL(OLD.test_id, 0) AND comments <= 0;
  INSERT INTO comment_totals (is_case, test_id, comments, bytes)
    VALUES (IFNULL(NEW.is_case, 0), IFNULL(NEW.test_id, 0), 1, IFNULL(LENGTH(CAST(NEW.text AS BLOB)), 0))
    ON CONFLICT (is_case, test_id) DO UPDATE SET
      comments = comments + 1, bytes = bytes + excluded.bytes;
END;
-- +migrate StatementEnd

-- +migrate Down
DROP TRIGGER comment_totals_update;
DROP TRIGGER comment_totals_delete;
DROP TRIGGER comment_totals_insert;
DROP TABLE comment_totals;
DROP INDEX todo_items_project;
DROP INDEX comment_test;
