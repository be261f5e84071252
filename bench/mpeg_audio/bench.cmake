# Benchmark peers for bench_mpeg_audio, used only when the machine has them
# (scripts/install-deps.sh --bench); without them the program says so.
pkg_check_modules(BENCH_MAD QUIET IMPORTED_TARGET mad)
if(BENCH_MAD_FOUND)
  target_compile_definitions(bench_${_area} PRIVATE QEL_BENCH_HAVE_LIBMAD=1)
  target_link_libraries(bench_${_area} PRIVATE PkgConfig::BENCH_MAD)
endif()
pkg_check_modules(BENCH_AVCODEC QUIET IMPORTED_TARGET libavcodec libavutil)
if(BENCH_AVCODEC_FOUND)
  target_compile_definitions(bench_${_area} PRIVATE QEL_BENCH_HAVE_LIBAVCODEC=1)
  target_link_libraries(bench_${_area} PRIVATE PkgConfig::BENCH_AVCODEC)
endif()
