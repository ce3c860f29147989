-- A link between two rows is stored once: the label links of cases and
-- sequences and the SUT variant links of case versions get a unique key, so
-- that reads need no DISTINCT. Links stored twice before are kept once (the
-- oldest row). Each unique index also serves the lookups by its first column,
-- so the plain index on that column goes.

-- +migrate Up
DELETE FROM test_case_labels
  WHERE id NOT IN (SELECT MIN(id) FROM test_case_labels GROUP BY test_case, label);
DROP INDEX test_case_labels_case;
CREATE UNIQUE INDEX test_case_labels_link ON test_case_labels (test_case, label);

DELETE FROM test_sequence_labels
  WHERE id NOT IN (SELECT MIN(id) FROM test_sequence_labels GROUP BY test_sequence, label);
DROP INDEX test_sequence_labels_sequence;
CREATE UNIQUE INDEX test_sequence_labels_link ON test_sequence_labels (test_sequence, label);

DELETE FROM test_case_version_project_variants
  WHERE id NOT IN (SELECT MIN(id) FROM test_case_version_project_variants GROUP BY test_case_version, project_variant);
DROP INDEX test_case_version_project_variants_version;
CREATE UNIQUE INDEX test_case_version_project_variants_link
  ON test_case_version_project_variants (test_case_version, project_variant);

-- +migrate Down
DROP INDEX test_case_version_project_variants_link;
CREATE INDEX test_case_version_project_variants_version ON test_case_version_project_variants (test_case_version);
DROP INDEX test_sequence_labels_link;
CREATE INDEX test_sequence_labels_sequence ON test_sequence_labels (test_sequence);
DROP INDEX test_case_labels_link;
CREATE INDEX test_case_labels_case ON test_case_labels (test_case);
