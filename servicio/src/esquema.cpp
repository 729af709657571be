/*
 * Brings a database to the tables and indexes the service works with: one block of SQL creates
 * what is missing, then crearIndicesBusqueda adds the full-text indexes and their triggers over
 * five of those tables. Six tables carry a `busqueda` column with the row's searchable text, and
 * the triggers copy it into the indexes for all of them but works. Nothing is dropped or altered,
 * so a second run over an existing database keeps its rows.
 */
#include "esquema.h"

#include "basedatos.h"
#include "busqueda.h"

namespace servicio {

// IF NOT EXISTS looks at the name alone: a column added or changed below does not reach a table
// that already exists, which would need its own ALTER TABLE. The ON DELETE CASCADE clauses act
// only on connections where SQLite's foreign_keys setting is on. Deleting a user then takes their
// tokens and playlists, and each playlist its songs and follows; deleting a comment takes its
// replies and reports. Favourites, ratings, plays, comments, chat and notifications hold user_id
// without a reference, so they stay unless deleted separately.
void crearEsquema(BaseDatos& db) {
    // The WITHOUT ROWID tables are stored in the order of their two-column key, which also rules
    // out duplicates: a song is in a playlist once, though two songs may share a position. NOCASE
    // folds ASCII letters only, so "Ana" and "ANA" clash as usernames while "É" and "é" do not.
    // Indexes such as songs_type_plays put the filter first and the order second, so one type's
    // most played songs are read without sorting. songs has its own plays, favorites and rating
    // columns beside the tables of those subjects; no trigger in this SQL links them.
    db.ejecutarFijo(R"SQL(
CREATE TABLE IF NOT EXISTS meta (clave TEXT PRIMARY KEY, valor TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS works (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL, year INTEGER,
  color TEXT NOT NULL, song_count INTEGER NOT NULL DEFAULT 0, popularity INTEGER NOT NULL DEFAULT 0,
  busqueda TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS artists (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  song_count INTEGER NOT NULL DEFAULT 0, plays INTEGER NOT NULL DEFAULT 0, busqueda TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS albums (
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, work_id INTEGER REFERENCES works(id), year INTEGER,
  color TEXT, description TEXT, song_count INTEGER NOT NULL DEFAULT 0, added_at INTEGER NOT NULL,
  busqueda TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS songs (
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, artist_id INTEGER NOT NULL REFERENCES artists(id),
  work_id INTEGER REFERENCES works(id), album_id INTEGER REFERENCES albums(id), track INTEGER,
  type TEXT NOT NULL, year INTEGER, episode TEXT, color TEXT, duration INTEGER NOT NULL,
  formato TEXT NOT NULL, portada INTEGER NOT NULL, plays INTEGER NOT NULL, week_base INTEGER NOT NULL,
  favorites INTEGER NOT NULL, rating_sum INTEGER NOT NULL, rating_count INTEGER NOT NULL,
  added_at INTEGER NOT NULL, busqueda TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS songs_plays ON songs(plays DESC);
CREATE INDEX IF NOT EXISTS songs_type_plays ON songs(type, plays DESC);
CREATE INDEX IF NOT EXISTS songs_work_plays ON songs(work_id, plays DESC);
CREATE INDEX IF NOT EXISTS songs_artist_plays ON songs(artist_id, plays DESC);
CREATE INDEX IF NOT EXISTS songs_added ON songs(added_at DESC);
CREATE INDEX IF NOT EXISTS songs_type_added ON songs(type, added_at DESC);
CREATE INDEX IF NOT EXISTS songs_album ON songs(album_id, track);
CREATE INDEX IF NOT EXISTS songs_favorites ON songs(favorites DESC);
CREATE INDEX IF NOT EXISTS songs_week ON songs(week_base DESC);
CREATE INDEX IF NOT EXISTS songs_type_week ON songs(type, week_base DESC);

CREATE TABLE IF NOT EXISTS lyrics (
  song_id INTEGER NOT NULL REFERENCES songs(id), lang TEXT NOT NULL, text TEXT NOT NULL,
  PRIMARY KEY (song_id, lang)) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE COLLATE NOCASE, display_name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE, pass_hash TEXT NOT NULL, role TEXT NOT NULL, bio TEXT,
  avatar INTEGER NOT NULL, banner INTEGER NOT NULL, comparte INTEGER NOT NULL DEFAULT 1,
  links TEXT NOT NULL DEFAULT '[]', created_at INTEGER NOT NULL, busqueda TEXT NOT NULL);

CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device TEXT, created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, web INTEGER NOT NULL DEFAULT 0);

CREATE TABLE IF NOT EXISTS favorites (
  user_id INTEGER NOT NULL, song_id INTEGER NOT NULL, created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, song_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS favorites_user ON favorites(user_id, created_at DESC);

CREATE TABLE IF NOT EXISTS ratings (
  user_id INTEGER NOT NULL, song_id INTEGER NOT NULL, score INTEGER NOT NULL,
  PRIMARY KEY (user_id, song_id)) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS plays (
  id INTEGER PRIMARY KEY, user_id INTEGER, song_id INTEGER NOT NULL, played_at INTEGER NOT NULL,
  seconds INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS plays_user ON plays(user_id, played_at DESC);
CREATE INDEX IF NOT EXISTS plays_time ON plays(played_at);
CREATE INDEX IF NOT EXISTS plays_song ON plays(song_id, played_at);
CREATE INDEX IF NOT EXISTS plays_user_song ON plays(user_id, song_id);

CREATE TABLE IF NOT EXISTS playlists (
  id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL, description TEXT, is_public INTEGER NOT NULL, collaborative INTEGER NOT NULL,
  portada INTEGER NOT NULL DEFAULT 0, plays INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL, busqueda TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS playlists_owner ON playlists(owner_id);

CREATE TABLE IF NOT EXISTS playlist_songs (
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  song_id INTEGER NOT NULL REFERENCES songs(id), position INTEGER NOT NULL, added_by INTEGER,
  added_at INTEGER NOT NULL, PRIMARY KEY (playlist_id, song_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS playlist_songs_pos ON playlist_songs(playlist_id, position);

CREATE TABLE IF NOT EXISTS playlist_follows (
  user_id INTEGER NOT NULL, playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL, PRIMARY KEY (user_id, playlist_id)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS playlist_follows_pl ON playlist_follows(playlist_id);

CREATE TABLE IF NOT EXISTS comments (
  id INTEGER PRIMARY KEY, song_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  parent_id INTEGER REFERENCES comments(id) ON DELETE CASCADE, body TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comments_song ON comments(song_id, parent_id, created_at);
CREATE INDEX IF NOT EXISTS comments_user ON comments(user_id);

CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY, comment_id INTEGER NOT NULL REFERENCES comments(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL, reason TEXT NOT NULL, created_at INTEGER NOT NULL,
  UNIQUE (comment_id, user_id));

CREATE TABLE IF NOT EXISTS chat (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, body TEXT NOT NULL, created_at INTEGER NOT NULL,
  plantilla INTEGER NOT NULL DEFAULT 0);

CREATE TABLE IF NOT EXISTS notifications (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, type TEXT NOT NULL, title TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '', link TEXT, read INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS notifications_user ON notifications(user_id, created_at DESC);
)SQL");
    // Comes last because a trigger cannot be created on a table that does not exist. The indexes
    // of songs, artists and albums pack the record's id into the low 32 bits of their row id, so
    // ids in those tables must stay between 0 and 4294967295 or they would disturb the popularity
    // above them.
    crearIndicesBusqueda(db);
}

}  // namespace servicio
