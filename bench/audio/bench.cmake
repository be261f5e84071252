# libavcodec, when the machine has it (scripts/install-deps.sh --bench), is the
# peer of the ADPCM WAV loads; without it those comparisons are left out.
pkg_check_modules(BENCH_AVCODEC QUIET IMPORTED_TARGET libavcodec libavutil)
if(BENCH_AVCODEC_FOUND)
  target_compile_definitions(bench_${_area} PRIVATE QEL_BENCH_HAVE_LIBAVCODEC=1)
  target_link_libraries(bench_${_area} PRIVATE PkgConfig::BENCH_AVCODEC)
endif()
