# A test that cannot run here: fails with the reason it is given.
message(FATAL_ERROR "${REASON}")
