// libzip 1.7 works out at its first zip_open_from_source (zip_open goes through it) which source
// commands an archive needs, and keeps them in two statics it fills one after the other without a
// lock. A second thread opening an archive between the two stores takes every writable source
// for a read-only one, and an archive being built fails with "Read-only archive". Every open in
// this program is preceded by readyZipLibrary(), which opens one archive once, under
// std::call_once, so both statics are filled before any other thread can read them.
#pragma once

namespace morvane {

void readyZipLibrary();

} // namespace morvane
