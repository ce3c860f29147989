-- A build's report of a SUT version reads, per case of the project, the
-- result of the run stored last for that version. With a project's runs
-- in this order SQLite answers it from the index alone: the runs for one
-- version lie together by case, each case's stored last first, so the
-- first row of each case is its newest run, and no table row is read.

-- +migrate Up
CREATE INDEX test_case_protocols_sut_version ON test_case_protocols
  (project_row_id, sut_version, test_case, id DESC, result);

-- +migrate Down
DROP INDEX test_case_protocols_sut_version;
