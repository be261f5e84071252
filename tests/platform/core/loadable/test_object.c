/* A loadable object for the tests of QEL_LoadObject: two entries, one of
 * them with state, so that a test can tell one load from two. */
#define EXPORTED __attribute__((visibility("default")))

static int calls;

EXPORTED int qel_test_answer(void) { return 42; }

EXPORTED int qel_test_count(void) { return ++calls; }
