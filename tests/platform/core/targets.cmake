# A real loadable object for the tests of QEL_LoadObject and its family.
add_library(qel_test_object MODULE ${CMAKE_CURRENT_LIST_DIR}/loadable/test_object.c)
set_target_properties(qel_test_object PROPERTIES PREFIX "")
target_compile_options(qel_test_object PRIVATE ${QEL_WARNINGS})
