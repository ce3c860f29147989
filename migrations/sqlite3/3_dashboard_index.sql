-- The dashboard reads the newest run of every test per SUT version and
-- variant. With a project's runs in this order SQLite answers that grouped
-- read from the index alone: each group's runs lie together, newest first
-- and, among runs of one date, the one stored first first; the columns the
-- dashboard shows are in the index, so no table row is read. The plain
-- index on the project is the prefix of these and goes.

-- +migrate Up
DROP INDEX test_case_protocols_project;
CREATE INDEX test_case_protocols_newest ON test_case_protocols
  (project_row_id, test_case, sut_version, sut_variant, execution_date DESC, id, protocol_nr, test_version, result);

DROP INDEX test_sequence_protocols_project;
CREATE INDEX test_sequence_protocols_newest ON test_sequence_protocols
  (project_row_id, test_sequence, sut_version, sut_variant, execution_date DESC, id, protocol_nr, test_version, result);

-- +migrate Down
DROP INDEX test_sequence_protocols_newest;
CREATE INDEX test_sequence_protocols_project ON test_sequence_protocols (project_row_id);
DROP INDEX test_case_protocols_newest;
CREATE INDEX test_case_protocols_project ON test_case_protocols (project_row_id);
