# libswscale, when the machine has it (scripts/install-deps.sh --bench), is the
# peer for the overlay converters; without it those comparisons are left out.
pkg_check_modules(BENCH_SWSCALE QUIET IMPORTED_TARGET libswscale libavutil)
if(BENCH_SWSCALE_FOUND)
  target_compile_definitions(bench_${_area} PRIVATE QEL_BENCH_HAVE_SWSCALE=1)
  target_link_libraries(bench_${_area} PRIVATE PkgConfig::BENCH_SWSCALE)
else()
  message(STATUS "bench_${_area}: libswscale not found, its comparisons are left out")
endif()
