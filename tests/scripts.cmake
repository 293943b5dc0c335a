# The scripts as a newcomer meets them: their help, their arguments and what
# they install first; run-demos on a slow or unlucky machine and as root in
# another user's tree; and what the README says of a paced run's report.
add_test(NAME scripts_usage
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_usage PROPERTIES LABELS e2e TIMEOUT 120)
add_test(NAME run_demos_faults
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_demos_test.sh ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE_DIR:ringspin> $<TARGET_FILE:sdlspy>)
set_tests_properties(run_demos_faults PROPERTIES LABELS e2e TIMEOUT 300)
add_test(NAME paced_report_bound
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/paced_report_test.sh ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE_DIR:ringspin> $<TARGET_FILE:sdlspy>)
set_tests_properties(paced_report_bound PROPERTIES LABELS e2e TIMEOUT 120)
