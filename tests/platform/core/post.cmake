# The tests find the loadable object by its path in the build tree.
if(TARGET qel12_tests)
  add_dependencies(qel12_tests qel_test_object)
  target_compile_definitions(qel12_tests PRIVATE QEL_TEST_OBJECT="$<TARGET_FILE:qel_test_object>")
endif()
