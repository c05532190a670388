// State that lives on the window thread (registries without locks, objects made there) is
// reached from that thread only. A call made elsewhere races with the window; it is logged in
// every build, so that a test or the log finds it where an assertion would be compiled out.
#pragma once

namespace morvane {

// True on the thread the application object lives on, and before there is one.
bool onWindowThread();

// Logs a call of `what` made on another thread, under "Вызов не из потока окна: ".
void expectWindowThread(const char *what);

} // namespace morvane
