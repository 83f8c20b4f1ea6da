// The sanitizer runtimes' own defaults for every program of a sanitizer build: compiled into
// each one by cmake/Orbanel.cmake. Options in ASAN_OPTIONS or TSAN_OPTIONS apply on top.
//
// intercept_tls_get_addr=0: the runtimes hook __tls_get_addr to learn the extent of each
// thread's TLS block of a library loaded at run time (the music library keeps its error code
// per thread). GCC 12's runtimes take a block that begins 16 bytes into a page for a layout
// of old glibc versions and read its extent from the 16 bytes before it. glibc takes these
// blocks from malloc, so now and then one lands there: the leak checker then reads the
// allocator's own header as a range and its scan at exit faults ("Tracer caught signal 11"),
// and the thread checker clears shadow memory for a range that is no block at all. The hook
// adds nothing that is lost without it: the blocks are ordinary allocations, held by the
// thread's vector of blocks, which the leak checker scans like any other.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" const char* __tsan_default_options() { return "intercept_tls_get_addr=0"; }
