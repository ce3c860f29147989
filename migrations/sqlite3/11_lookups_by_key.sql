-- Rows that a page or a write looks up by a key the tables had no index on,
-- so that each reads what it looks for alone, whatever number of rows the
-- site holds:
-- - the comments of a test, which its page reads and its deletion deletes;
-- - the tasks of a project, which go with the project.
--
-- The comment table is made by the mapper from its record; migration 8
-- made it for a new database already.

-- +migrate Up
CREATE INDEX comment_test ON comment (is_case, test_id);
CREATE INDEX todo_items_project ON todo_items (project_id);

-- +migrate Down
DROP INDEX todo_items_project;
DROP INDEX comment_test;
