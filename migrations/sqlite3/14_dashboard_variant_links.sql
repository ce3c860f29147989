-- The dashboard shows one variant at a time and reads, for every case, the
-- SUT versions that its newest version lists with that variant. With the
-- variant before the SUT version in the links' key, a version's links of
-- one variant lie together in SUT version order, so that the read finds
-- them with one search per case and passes over no other variant's links.
-- The links stay unique as they were; the key serves every other lookup by
-- its first column, the version, as before.

-- +migrate Up
DROP INDEX test_case_version_project_variants_link;
CREATE UNIQUE INDEX test_case_version_project_variants_link
  ON test_case_version_project_variants (test_case_version, sut_variant, sut_version);

-- +migrate Down
DROP INDEX test_case_version_project_variants_link;
CREATE UNIQUE INDEX test_case_version_project_variants_link
  ON test_case_version_project_variants (test_case_version, sut_version, sut_variant);
