# pixman, when the machine has it (scripts/install-deps.sh --bench), is the
# peer for the per-pixel alpha blit; without it that comparison is skipped.
pkg_check_modules(PIXMAN QUIET IMPORTED_TARGET pixman-1)
if(PIXMAN_FOUND)
  target_compile_definitions(bench_video PRIVATE QEL_HAVE_PIXMAN=1)
  target_link_libraries(bench_video PRIVATE PkgConfig::PIXMAN)
else()
  message(STATUS "bench_video: pixman not found, its comparison is left out")
endif()
