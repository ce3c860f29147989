-- The key that signs the run ids the pages of a run carry, each made for one
-- user and one test. It is kept here rather than in the server's memory, so
-- that a run under way outlives a restart of the server: its page signs in
-- again and sends its save anew with the run id it had. The server stores
-- the key on its first start on this database; the one row holds it.

-- +migrate Up
CREATE TABLE run_id_key (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  key TEXT NOT NULL
);

-- +migrate Down
DROP TABLE run_id_key;
