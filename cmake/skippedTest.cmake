# kavro_add_skipped_test(<name> <reason>): a test that this build cannot run; ctest counts it as
# skipped and shows the reason in its output.
function(kavro_add_skipped_test name reason)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "Skipped: ${reason}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped: ")
endfunction()
