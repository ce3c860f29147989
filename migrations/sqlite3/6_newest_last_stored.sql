-- Of two runs stamped with the same second, the newest is the one stored
-- last, as it was run last. The dashboard's grouped read takes the first
-- row of each group, so among runs of one date the index now lists the one
-- stored last first, and the read still comes from the index alone.

-- +migrate Up
DROP INDEX test_case_protocols_newest;
CREATE INDEX test_case_protocols_newest ON test_case_protocols
  (project_row_id, sut_variant, test_case, sut_version, execution_date DESC, id DESC, protocol_nr, test_version, result);

DROP INDEX test_sequence_protocols_newest;
CREATE INDEX test_sequence_protocols_newest ON test_sequence_protocols
  (project_row_id, sut_variant, test_sequence, sut_version, execution_date DESC, id DESC, protocol_nr, test_version, result);

-- +migrate Down
DROP INDEX test_sequence_protocols_newest;
CREATE INDEX test_sequence_protocols_newest ON test_sequence_protocols
  (project_row_id, sut_variant, test_sequence, sut_version, execution_date DESC, id, protocol_nr, test_version, result);
DROP INDEX test_case_protocols_newest;
CREATE INDEX test_case_protocols_newest ON test_case_protocols
  (project_row_id, sut_variant, test_case, sut_version, execution_date DESC, id, protocol_nr, test_version, result);
