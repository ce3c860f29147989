-- The dashboard shows one variant at a time and reads the newest runs of
-- that variant alone. With the variant before the test in the index, that
-- variant's runs lie together in the order the grouped read wants, and the
-- other variants' runs are not passed over. Reads of one test's runs go
-- through the protocols' own key on the test, not through this index.

-- +migrate Up
DROP INDEX test_case_protocols_newest;
CREATE INDEX test_case_protocols_newest ON test_case_protocols
  (project_row_id, sut_variant, test_case, sut_version, execution_date DESC, id, protocol_nr, test_version, result);

DROP INDEX test_sequence_protocols_newest;
CREATE INDEX test_sequence_protocols_newest ON test_sequence_protocols
  (project_row_id, sut_variant, test_sequence, sut_version, execution_date DESC, id, protocol_nr, test_version, result);

-- +migrate Down
DROP INDEX test_sequence_protocols_newest;
CREATE INDEX test_sequence_protocols_newest ON test_sequence_protocols
  (project_row_id, test_sequence, sut_version, sut_variant, execution_date DESC, id, protocol_nr, test_version, result);
DROP INDEX test_case_protocols_newest;
CREATE INDEX test_case_protocols_newest ON test_case_protocols
  (project_row_id, test_case, sut_version, sut_variant, execution_date DESC, id, protocol_nr, test_version, result);
