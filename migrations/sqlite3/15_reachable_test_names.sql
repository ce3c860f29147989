-- Earlier releases stored test case and sequence names of any length. A name
-- travels in every address of its test (percent-encoded, up to three bytes
-- for one) and again in the Referer of every request its pages send, so a
-- name of many kilobytes makes a head that the server refuses: the test could
-- be neither opened, nor renamed, nor deleted. Such a name is shortened here
-- to its first 60 characters followed by " (#<row id>)", which no other test
-- of the project bears, so that its test can be reached and given a better
-- name. Names up to 8 KiB still travel and stay as they are. The kept newest
-- tables follow the renamed cases through their trigger.

-- +migrate Up
UPDATE test_cases
SET name = substr(name, 1, 60) || ' (#' || id || ')'
WHERE length(CAST(name AS BLOB)) > 8192
  AND NOT EXISTS (SELECT 1 FROM test_cases o
                  WHERE o.project_id = test_cases.project_id
                    AND o.name = substr(test_cases.name, 1, 60) || ' (#' || test_cases.id || ')');
UPDATE test_sequences
SET name = substr(name, 1, 60) || ' (#' || id || ')'
WHERE length(CAST(name AS BLOB)) > 8192
  AND NOT EXISTS (SELECT 1 FROM test_sequences o
                  WHERE o.project_id = test_sequences.project_id
                    AND o.name = substr(test_sequences.name, 1, 60) || ' (#' || test_sequences.id || ')');

-- +migrate Down
SELECT 1;
