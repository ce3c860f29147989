-- The protocol lists of a test and of a project come newest first, a batch
-- at a time: each batch is the next range of one of these indexes, after
-- the protocol that the batch before ended with, so that a batch of a list
-- of a million protocols is read as quickly as one of a short list, and no
-- list is sorted.

-- +migrate Up
CREATE INDEX test_case_protocols_project_order ON test_case_protocols
  (project_row_id, execution_date, protocol_nr, id);
CREATE INDEX test_case_protocols_case_order ON test_case_protocols
  (test_case, execution_date, protocol_nr, id);
CREATE INDEX test_sequence_protocols_project_order ON test_sequence_protocols
  (project_row_id, execution_date, protocol_nr, id);
CREATE INDEX test_sequence_protocols_sequence_order ON test_sequence_protocols
  (test_sequence, execution_date, protocol_nr, id);

-- +migrate Down
DROP INDEX test_sequence_protocols_sequence_order;
DROP INDEX test_sequence_protocols_project_order;
DROP INDEX test_case_protocols_case_order;
DROP INDEX test_case_protocols_project_order;
