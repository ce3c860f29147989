# Front-end files that the pages load from /static/vendor/ and that come from
# npm packages (package.json pins them; `npm ci` fills node_modules/). They are
# copied, never committed: static/vendor/ is ignored by git.
#
# Included from the top-level CMakeLists.txt this file defines the target
# `frontend`, built with every build; the target runs this same file as a
# script (cmake -P), which does the copying. Copying at build time rather than
# at configure time lets `npm ci` run after cmake was configured.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: VRN_SOURCE_DIR names the checked-out tree.
  set(modules "${VRN_SOURCE_DIR}/node_modules")
  set(vendor "${VRN_SOURCE_DIR}/static/vendor")
  # Pairs of a file below node_modules/ and its folder below static/vendor/.
  set(files
    "bootstrap/dist/css/bootstrap.min.css" "bootstrap/css"
    "bootstrap/dist/css/bootstrap.min.css.map" "bootstrap/css"
    "bootstrap/dist/js/bootstrap.bundle.min.js" "bootstrap/js"
    "bootstrap/dist/js/bootstrap.bundle.min.js.map" "bootstrap/js")

  if(NOT IS_DIRECTORY "${modules}/bootstrap")
    message(FATAL_ERROR
      "The front-end packages are missing: ${modules}/bootstrap does not exist.\n"
      "Run `npm ci` in ${VRN_SOURCE_DIR} (scripts/install.sh does it), then build again.")
  endif()

  list(LENGTH files count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET files ${i} from)
    list(GET files ${j} to)
    get_filename_component(name "${from}" NAME)
    if(NOT EXISTS "${modules}/${from}")
      message(FATAL_ERROR
        "${modules}/${from} is missing: node_modules does not match package.json.\n"
        "Remove ${modules} and run `npm ci` in ${VRN_SOURCE_DIR}.")
    endif()
    file(MAKE_DIRECTORY "${vendor}/${to}")
    # Unchanged files keep their time stamps, so browsers' copies stay valid.
    file(COPY_FILE "${modules}/${from}" "${vendor}/${to}/${name}" ONLY_IF_DIFFERENT)
  endforeach()
  return()
endif()

add_custom_target(frontend ALL
  COMMAND ${CMAKE_COMMAND} -DVRN_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Copying the front-end packages into static/vendor/"
  VERBATIM)

# The server's pages need these files, so building the server alone (as
# scripts/run.sh does) copies them too. The server's target is defined later
# in the configuration, hence the deferred call.
function(vrn_frontend_before_server)
  if(TARGET vrn)
    add_dependencies(vrn frontend)
  endif()
endfunction()
cmake_language(DEFER CALL vrn_frontend_before_server)
