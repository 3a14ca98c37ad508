// Test archives through libarchive's writer.
#include "tests/support/archive_fixture.h"

#include <archive.h>
#include <archive_entry.h>

// Sets the format and any filter on a libarchive writer before opening the output, then stores
// each member as a regular file with mode 0644. One flag carries the outcome: the first result
// other than ARCHIVE_OK, a warning included, ends the member loop and makes the function return
// false.
bool WriteArchive(const std::string& path, ArchiveKind kind, const ArchiveMembers& members) {
  archive* a = archive_write_new();
  bool ok = true;
  switch (kind) {
    case ArchiveKind::Zip: ok = archive_write_set_format_zip(a) == ARCHIVE_OK; break;
    case ArchiveKind::SevenZip: ok = archive_write_set_format_7zip(a) == ARCHIVE_OK; break;
    case ArchiveKind::TarGz:
      ok = archive_write_set_format_pax_restricted(a) == ARCHIVE_OK &&
           archive_write_add_filter_gzip(a) == ARCHIVE_OK;
      break;
  }
  ok = ok && archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const auto& [name, bytes] : members) {
    if (!ok) break;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    ok = archive_write_header(a, entry) == ARCHIVE_OK &&
         archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
    archive_entry_free(entry);
  }
  // Close stands first in the expression so that it runs even after an earlier failure, and its
  // own failure still counts.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}
