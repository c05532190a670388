// How the C library finds the local time zone. With TZ unset, glibc checks "/etc/localtime"
// again (a stat and the file's name looked up) on every conversion to or from local time, and
// libzip converts the time of every entry of an archive it opens or writes: a history of some
// thousands of git objects paid about 20 ms for it on each save, more than reading the archive.
#pragma once

namespace morvane {

// When TZ is unset, names the system's own zone file in it, which glibc then reads once: the
// same zone as before, only not looked up again while the program runs. Call once at start,
// before any thread is started.
void pinLocalTimeZone();

} // namespace morvane
