# The test that stands in for the tests a missing dependency left out: it
# names the Debian packages to install (MISSING) and always fails.
message("Tests are missing from this build: it was configured without the Debian packages "
        "${MISSING}. Install them (tools/install-deps does it) and configure the build again.")
message(FATAL_ERROR "tests left out")
