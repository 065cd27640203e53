-- The boring catalogue's table on a team's PostgreSQL server (run by the database's owner after
-- CREATE EXTENSION postgis; the same table "dvbtool catalog init" creates), and the rights of the two roles:
-- dv_publish reads and publishes, dv_read only reads. Nobody but the owner may change or delete entries; the
-- server itself fills in who published an entry and when.
CREATE TABLE IF NOT EXISTS boring_catalog (
  content_hash char(64) COLLATE "C" PRIMARY KEY,
  file_name text NOT NULL,
  name text NOT NULL,
  survey_name text NOT NULL,
  survey_start integer NOT NULL,
  survey_end integer NOT NULL,
  geom geometry(Point, 6668) NOT NULL,
  collar_elevation double precision,
  total_length double precision,
  deepest_n double precision,
  layer_count integer NOT NULL,
  datum smallint NOT NULL,
  published_by text NOT NULL DEFAULT current_user,
  published_at timestamptz NOT NULL DEFAULT now(),
  xml bytea COMPRESSION lz4 NOT NULL
);
CREATE INDEX IF NOT EXISTS boring_catalog_geom ON boring_catalog USING gist (geom);

GRANT SELECT ON boring_catalog TO dv_publish, dv_read;
GRANT INSERT (content_hash, file_name, name, survey_name, survey_start, survey_end, geom, collar_elevation,
              total_length, deepest_n, layer_count, datum, xml) ON boring_catalog TO dv_publish;
