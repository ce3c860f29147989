-- Whether sequence runs keep a case is asked of the case's runs that are
-- tied to one. With the tie beside the case in an index, that is a range of
-- the case's tied runs alone, whatever number of runs it has of its own.

-- +migrate Up
CREATE INDEX test_case_protocols_sequence_runs ON test_case_protocols (test_case, test_sequence);

-- +migrate Down
DROP INDEX test_case_protocols_sequence_runs;
