// Qt's libraries are not built for ThreadSanitizer: their own hand-overs between threads
// (futex-based mutexes, reference counts, the painting thread pool) are invisible to it and
// show up as races inside Qt. Interceptor calls made from Qt itself (new, delete, memcpy)
// are therefore ignored; every access of the project's own code is still checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}
#endif
