include_guard(GLOBAL)

# A test executable that runs the engine program (vermilox7): built after it, and compiled with
# VX_ENGINE_BUILT so its tests know the program is there. The engine's folder may be added after
# the test's, so the check waits until every folder is in.
function(vx_test_uses_engine target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL vx_test_link_engine [[${target}]])")
endfunction()

function(vx_test_link_engine target)
  if(TARGET ${target} AND TARGET vermilox7)
    add_dependencies(${target} vermilox7)
    target_compile_definitions(${target} PRIVATE VX_ENGINE_BUILT=1)
  endif()
endfunction()
