# Builds the interface into OUT_DIR: cmake -DFRONTEND_DIR=... -DOUT_DIR=... -P build_frontend.cmake
# The npm packages come from scripts/setup (npm ci against the committed lock file);
# the build never installs or updates them itself.
if(NOT EXISTS "${FRONTEND_DIR}/node_modules")
  message(FATAL_ERROR "The interface's npm packages are missing: run scripts/setup "
                      "(or npm ci in ${FRONTEND_DIR}) first.")
endif()
find_program(NPM npm REQUIRED)
execute_process(
  COMMAND "${NPM}" --prefix "${FRONTEND_DIR}" run build -- --outDir "${OUT_DIR}" --emptyOutDir
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The interface build failed (${result}).")
endif()
if(NOT EXISTS "${OUT_DIR}/index.html")
  message(FATAL_ERROR "The interface build wrote no index.html into ${OUT_DIR}.")
endif()
